/*
 * Runs one loopback peer per process that answers every request with the bytes last given to
 * serve_bytes, and notes each request's IPP request-id under a mutex it shares with the peer's
 * callback. connect_to_peer points the library at that peer once, with a password callback that
 * answers at once, then opens a connection with short bounds.
 */
#include "server-peer-input.h"

#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "answer-peer.h"

namespace {

using namespace std::chrono_literals;

std::mutex mutex;
std::string served;
int request_id = 0;

// The request's IPP header follows its HTTP head: bytes 4 to 7 are its request-id.
void note_request_id(const std::string& request) {
    // The IPP header's 8 bytes follow the blank line; a shorter request leaves the last id
    // unchanged.
    size_t body = request.find("\r\n\r\n");
    if (body == std::string::npos || request.size() < body + 4 + 8) {
        return;
    }
    const auto* id = reinterpret_cast<const unsigned char*>(request.data() + body + 4 + 4);
    request_id = static_cast<int>((unsigned{id[0]} << 24) | (unsigned{id[1]} << 16) |
                                  (unsigned{id[2]} << 8) | id[3]);
}

AnswerPeer& peer() {
    // Never deleted, so the peer lives until the process ends.
    static AnswerPeer* instance = new AnswerPeer([](int, const std::string& request) {
        std::lock_guard<std::mutex> lock(mutex);
        note_request_id(request);
        return served;
    });
    return *instance;
}

const char* any_password(const char*, http_t*, const char*, const char*, void*) {
    return "fuzz";
}

}  // namespace

void serve_bytes(std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    served = std::move(bytes);
}

ConnectionHolder connect_to_peer() {
    // Runs only on the first call, so the server and callback are set once.
    static bool set_up = [] {
        cupsSetPasswordCB2(any_password, nullptr);
        cupsSetServer(peer().address().c_str());
        return true;
    }();
    (void)set_up;
    ConnectionHolder connection = connect_to_server(ConnectionSettings{});
    if (!connection) {
        std::fprintf(stderr, "fuzz: no connection to the peer: %s\n", cupsLastErrorString());
        std::abort();
    }
    connection->set_bounds({200ms, 1000ms});
    return connection;
}

int last_request_id() {
    std::lock_guard<std::mutex> lock(mutex);
    return request_id;
}
