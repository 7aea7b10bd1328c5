// The one server connection of a client's run, and everything a request on it needs.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

using RequestClock = std::chrono::steady_clock;

// How long a request may take. The programs keep the defaults; tests shorten them.
struct RequestBounds {
    // The longest wait for the next byte from the server, at any point of the answer.
    std::chrono::milliseconds silence{std::chrono::seconds(30)};
    // The whole request: every attempt, reconnection and byte; a server that trickles its
    // answer cannot stretch it.
    std::chrono::milliseconds whole{std::chrono::seconds(120)};
};

// Overrides of the library's process-wide defaults, applied just before connecting.
struct ConnectionSettings {
    std::optional<std::string> user_name;    // cupsSetUser: also every requesting-user-name
    std::optional<std::string> server_name;  // cupsSetServer
    bool encryption_required = false;        // HTTP_ENCRYPTION_REQUIRED
};

// Why the library's last wait for the server ended early.
enum class WaitEnd { none, silence, deadline };

// Owns the library's connection and what requests on it share: the bounds, whether the last
// request left it to be opened again, and the context of the library's timeout callback. The
// callback is registered on every connection of the library's that this object holds, with
// this object as its context, and this object outlives each of them: whatever the library
// calls later finds it alive. Neither copied nor moved, so that the pointer the library keeps
// stays valid.
class ServerConnection {
  public:
    // Takes the connection over; it is closed with this object. It was opened to the server of
    // that name and port, with that encryption.
    ServerConnection(http_t* http, std::string host, int port, http_encryption_t encryption);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // The library's connection; a reopen() replaces it, so it is never kept across one.
    http_t* http() const { return http_; }

    // Opens the connection again, within the request's deadline: a new connection of the
    // library's to the address the old one had (no name is looked up again), the connect
    // bounded by the silence bound or the deadline when that is nearer, with the given
    // encryption (kept for later reopenings) and the credentials the last authentication
    // settled on; the old connection is then closed. False when no connection came: the old one
    // stays, still to be opened again, and reopen_error() says why.
    bool reopen(http_encryption_t encryption);
    bool reopen() { return reopen(encryption_); }
    int reopen_error() const { return reopen_error_; }

    const RequestBounds& bounds() const { return bounds_; }
    void set_bounds(const RequestBounds& bounds) { bounds_ = bounds; }

    // Set when a request left the connection somewhere in the middle of an answer, or its server
    // said it closes it: the next request opens it again first.
    bool must_reopen() const { return must_reopen_; }
    void set_must_reopen(bool must_reopen) { must_reopen_ = must_reopen; }

    // A request begins: its waits end at this deadline at the latest.
    void begin_request(RequestClock::time_point deadline);
    RequestClock::time_point deadline() const { return deadline_; }
    // The time someone took to type a password is not the server's: the deadline moves by it.
    void extend_deadline(RequestClock::duration by) { deadline_ += by; }
    // Before every wait of the library for the server: the wait ends after the silence bound, or
    // at the deadline when that is nearer. False when the deadline has passed already.
    bool prepare_wait();
    // Why the last wait ended early, if it did; begin_request resets it.
    WaitEnd wait_end() const { return wait_end_; }

  private:
    static int give_up_waiting(http_t* http, void* context);
    // The library's wait for the server on this connection: the silence bound, or what is left
    // until the deadline when that is less; zero when nothing is left.
    std::chrono::milliseconds next_wait() const;

    http_t* http_;
    std::string host_;
    int port_;
    http_encryption_t encryption_;
    int reopen_error_ = 0;
    RequestBounds bounds_;
    bool must_reopen_ = false;
    RequestClock::time_point deadline_ = RequestClock::time_point::max();
    WaitEnd wait_end_ = WaitEnd::none;
};

// Owns the connection for a run; reset() it (or close_connection) where the run closes it.
using ConnectionHolder = std::unique_ptr<ServerConnection>;

// Applies the settings and opens the connection to the library's current server, IPP port and
// encryption mode. Prints nothing: on failure (null) the caller reports cupsLastErrorString().
ConnectionHolder connect_to_server(const ConnectionSettings& settings);

// Closes the connection; an empty holder is allowed and stays empty.
void close_connection(ConnectionHolder& connection);
