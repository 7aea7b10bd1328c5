// A connection of a test's own to a server, opened as the programs open theirs, for the tests
// that run the request layer or a program's steps in their own process. Only tests that link
// the request layer include it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "connection.h"

namespace testing_support {

// Bounds short enough that a server left silent on purpose costs a test a second or two.
inline constexpr RequestBounds kShortBounds{std::chrono::seconds(1), std::chrono::seconds(2)};

// Connects to the address (host:port) as the user, when one is given, with the bounds; null
// when the connection cannot be opened (cupsLastErrorString() says why).
inline ConnectionHolder connect_for_test(const std::string& address,
                                         const std::optional<std::string>& user_name = std::nullopt,
                                         const RequestBounds& bounds = kShortBounds) {
    ConnectionSettings settings;
    settings.server_name = address;
    settings.user_name = user_name;
    ConnectionHolder connection = connect_to_server(settings);
    if (connection) {
        connection->set_bounds(bounds);
    }
    return connection;
}

}  // namespace testing_support
