#include "connection.h"

#include <algorithm>
#include <cerrno>
#include <utility>

ServerConnection::ServerConnection(http_t* http, std::string host, int port,
                                   http_encryption_t encryption)
    : http_(http), host_(std::move(host)), port_(port), encryption_(encryption) {
    // Registered with this object as its context; prepare_wait changes only the time.
    httpSetTimeout(http_, static_cast<double>(bounds_.silence.count()) / 1000.0, give_up_waiting,
                   this);
}

ServerConnection::~ServerConnection() {
    httpClose(http_);
}

// Why a new connection object and not httpReconnect2 on the old one: the library's sender
// (http_send under httpPost, libcups 2.4) reconnects by itself, with a fixed 30 s connect
// timeout, whenever the last status it read was an error or 400 and above, and nothing but the
// next status line resets that status. A reconnection of ours on the same object would be
// followed by the library's own; on a new object (status "continue") the library has none to
// make. What the library keeps per connection and the next request needs comes over: the
// address, the credentials and the timeout callback. Its remembered password does not: after
// a refusal it asks again (cupsDoAuthentication asks when a connection has none).
bool ServerConnection::reopen(http_encryption_t encryption) {
    std::chrono::milliseconds wait = next_wait();
    if (wait <= std::chrono::milliseconds::zero()) {
        wait_end_ = WaitEnd::deadline;
        reopen_error_ = ETIMEDOUT;
        return false;
    }
    http_addrlist_t address{};
    http_addrlist_t* addresses = nullptr;
    if (const http_addr_t* connected = httpGetAddress(http_)) {
        address.addr = *connected;
        addresses = &address;
    }
    // Created unconnected, so that the callback is there before the first wait: the connect
    // and, with encryption, the handshake.
    errno = 0;
    http_t* fresh =
        httpConnect2(host_.c_str(), port_, addresses, AF_UNSPEC, encryption, 1, 0, nullptr);
    if (fresh == nullptr) {
        reopen_error_ = errno != 0 ? errno : ENOMEM;
        return false;
    }
    httpSetTimeout(fresh, static_cast<double>(wait.count()) / 1000.0, give_up_waiting, this);
    if (httpReconnect2(fresh, static_cast<int>(wait.count()), nullptr) != 0) {
        reopen_error_ = httpError(fresh);
        // A connect that ran out of the time the deadline left ended with the deadline.
        bool deadline_was_nearer = wait < bounds_.silence;
        if (RequestClock::now() >= deadline_ ||
            (deadline_was_nearer && reopen_error_ == ETIMEDOUT)) {
            wait_end_ = WaitEnd::deadline;
        }
        httpClose(fresh);
        return false;
    }
    if (const char* credentials = httpGetAuthString(http_); credentials && *credentials) {
        std::string scheme = credentials;
        size_t blank = scheme.find(' ');
        const char* data = blank == std::string::npos ? nullptr : credentials + blank + 1;
        scheme.erase(std::min(blank, scheme.size()));
        httpSetAuthString(fresh, scheme.c_str(), data);
    }
    httpClose(http_);
    http_ = fresh;
    encryption_ = encryption;
    must_reopen_ = false;
    reopen_error_ = 0;
    return true;
}

void ServerConnection::begin_request(RequestClock::time_point deadline) {
    deadline_ = deadline;
    wait_end_ = WaitEnd::none;
}

std::chrono::milliseconds ServerConnection::next_wait() const {
    auto left = deadline_ - RequestClock::now();
    if (left <= RequestClock::duration::zero()) {
        return std::chrono::milliseconds::zero();
    }
    return std::min(bounds_.silence, std::chrono::ceil<std::chrono::milliseconds>(left));
}

bool ServerConnection::prepare_wait() {
    std::chrono::milliseconds wait = next_wait();
    if (wait <= std::chrono::milliseconds::zero()) {
        wait_end_ = WaitEnd::deadline;
        return false;
    }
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
    return std::make_unique<ServerConnection>(http, cupsServer(), ippPort(), cupsEncryption());
}

void close_connection(ConnectionHolder& connection) {
    connection.reset();
}
