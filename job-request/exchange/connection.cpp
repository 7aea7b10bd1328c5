#include "connection.h"

#include <algorithm>

ServerConnection::ServerConnection(http_t* http) : http_(http) {
    // Registered once, with this object as its context; prepare_wait changes only the time.
    httpSetTimeout(http_, static_cast<double>(bounds_.silence.count()) / 1000.0, give_up_waiting,
                   this);
}

ServerConnection::~ServerConnection() {
    httpClose(http_);
}

void ServerConnection::begin_request(RequestClock::time_point deadline) {
    deadline_ = deadline;
    wait_end_ = WaitEnd::none;
}

bool ServerConnection::prepare_wait() {
    auto left = deadline_ - RequestClock::now();
    if (left <= RequestClock::duration::zero()) {
        wait_end_ = WaitEnd::deadline;
        return false;
    }
    auto wait = std::min(bounds_.silence, std::chrono::ceil<std::chrono::milliseconds>(left));
    httpSetTimeout(http_, static_cast<double>(wait.count()) / 1000.0, give_up_waiting, this);
    return true;
}

// The library calls this when a wait of its own ran out; 0 tells it to give up. Outside a
// request (an idle connection that some library call waits on) the deadline is long past or
// far away, and the answer is the same.
int ServerConnection::give_up_waiting(http_t*, void* context) {
    auto* connection = static_cast<ServerConnection*>(context);
    connection->wait_end_ =
        RequestClock::now() >= connection->deadline_ ? WaitEnd::deadline : WaitEnd::silence;
    return 0;
}

ConnectionHolder connect_to_server(const ConnectionSettings& settings) {
    if (settings.user_name) {
        cupsSetUser(settings.user_name->c_str());
    }
    if (settings.server_name) {
        cupsSetServer(settings.server_name->c_str());
    }
    if (settings.encryption_required) {
        cupsSetEncryption(HTTP_ENCRYPTION_REQUIRED);
    }
    // The 2.4 headers mark this call deprecated in favour of httpConnect2, which it wraps with
    // the library's defaults for address family, blocking and timeout: exactly what we want.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    http_t* http = httpConnectEncrypt(cupsServer(), ippPort(), cupsEncryption());
#pragma GCC diagnostic pop
    if (http == nullptr) {
        return nullptr;
    }
    return std::make_unique<ServerConnection>(http);
}

void close_connection(ConnectionHolder& connection) {
    connection.reset();
}
