// The one HTTP connection of a client's run.
#pragma once

#include <cups/cups.h>

#include <memory>
#include <optional>
#include <string>

// Overrides of the library's process-wide defaults, applied just before connecting.
struct ConnectionSettings {
    std::optional<std::string> user_name;    // cupsSetUser: also every requesting-user-name
    std::optional<std::string> server_name;  // cupsSetServer
    bool encryption_required = false;        // HTTP_ENCRYPTION_REQUIRED
};

// Applies the settings and opens the connection to the library's current server, IPP port and
// encryption mode. Prints nothing: on failure (null) the caller reports cupsLastErrorString().
http_t* connect_to_server(const ConnectionSettings& settings);

// Closes the connection; null is allowed and does nothing.
void close_connection(http_t* connection);

struct ConnectionCloser {
    void operator()(http_t* connection) const { close_connection(connection); }
};
// Owns the connection for a run; reset() it where the run closes the connection.
using ConnectionHolder = std::unique_ptr<http_t, ConnectionCloser>;
