// Reading requests from and writing answers to a client connection.
#include "server-clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "server-faults.h"
#include "server-ipp.h"
#include "server-log.h"
#include "server-wire.h"

namespace {

// A plain HTTP answer without body, for what is no IPP request; the connection then closes.
ClientState refuse(Client& client, http_status_t status) {
    httpClearFields(client.http);
    httpSetField(client.http, HTTP_FIELD_CONTENT_LENGTH, "0");
    httpWriteResponse(client.http, status);
    return ClientState::closed;
}

ClientState write_answer(Client& client, ipp_t* answer) {
    httpClearFields(client.http);
    httpSetField(client.http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(client.http, ippLength(answer));
    if (httpWriteResponse(client.http, HTTP_STATUS_OK) < 0) {
        return ClientState::closed;
    }
    ipp_state_t state;
    do {
        state = ippWrite(client.http, answer);
    } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
    if (state == IPP_STATE_ERROR || httpGetKeepAlive(client.http) == HTTP_KEEPALIVE_OFF) {
        return ClientState::closed;
    }
    return ClientState::open;
}

// The answer as on any kept-alive connection, then the connection closed as a server closes
// one that was idle too long. The answer's last bytes and the end of the connection leave in one
// piece (the socket corked until the shutdown), so that the client has seen the end before it
// could send its next request, and finds the connection closed while idle.
ClientState write_answer_then_close(Client& client, ipp_t* answer) {
    int fd = httpGetFd(client.http);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    write_answer(client, answer);
    shutdown(fd, SHUT_WR);
    return ClientState::closed;
}

// The whole HTTP head and the first half of the IPP answer: the client sees the connection
// end in the middle of the answer.
ClientState write_truncated_answer(Client& client, ipp_t* answer) {
    std::string bytes = encode_message(answer);
    httpClearFields(client.http);
    httpSetField(client.http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(client.http, bytes.size());
    if (httpWriteResponse(client.http, HTTP_STATUS_OK) == 0) {
        httpWrite2(client.http, bytes.data(), bytes.size() / 2);
        httpFlushWrite(client.http);
    }
    return ClientState::closed;
}

// The HTTP head of an IPP answer of that length, written by hand: the faults below send it
// past the library, which then knows nothing of the answer's state.
std::string answer_head(size_t length, bool announce_close) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
           std::to_string(length) + "\r\n" + (announce_close ? "Connection: close\r\n" : "") +
           "\r\n";
}

bool send_raw(Client& client, const std::string& bytes) {
    return send(httpGetFd(client.http), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

// Held without a timer: the client waits for what never comes.
ClientState stall(Client& client) {
    client.hold_ms = -1;
    return ClientState::held;
}

// An HTTP status with an empty body: a redirection names this server again, a refusal asks
// for Basic credentials. The connection then closes.
ClientState write_http_status(Client& client, int status) {
    httpClearFields(client.http);
    httpSetField(client.http, HTTP_FIELD_CONTENT_LENGTH, "0");
    if (status >= 300 && status < 400) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(httpGetFd(client.http), reinterpret_cast<sockaddr*>(&address), &length);
        std::string location = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
        httpSetField(client.http, HTTP_FIELD_LOCATION, location.c_str());
    }
    if (status == HTTP_STATUS_UNAUTHORIZED) {
        httpSetField(client.http, HTTP_FIELD_WWW_AUTHENTICATE, "Basic realm=\"test-print-server\"");
    }
    httpWriteResponse(client.http, static_cast<http_status_t>(status));
    return ClientState::closed;
}

// True when the Authorization field holds Basic credentials with that password.
bool has_password(const std::string& authorization, const std::string& password) {
    const std::string scheme = "Basic ";
    if (authorization.compare(0, scheme.size(), scheme) != 0) {
        return false;
    }
    char decoded[1024];
    int length = sizeof decoded;
    httpDecode64_2(decoded, &length, authorization.c_str() + scheme.size());
    std::string credentials(decoded, static_cast<size_t>(length));
    size_t colon = credentials.find(':');
    return colon != std::string::npos && credentials.substr(colon + 1) == password;
}

ClientState write_garbage(Client& client) {
    const std::string page = "<html><body>This is no IPP answer.</body></html>\n";
    httpClearFields(client.http);
    httpSetField(client.http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(client.http, page.size());
    if (httpWriteResponse(client.http, HTTP_STATUS_OK) < 0 ||
        httpWrite2(client.http, page.data(), page.size()) < 0 || httpFlushWrite(client.http) < 0 ||
        httpGetKeepAlive(client.http) == HTTP_KEEPALIVE_OFF) {
        return ClientState::closed;
    }
    return ClientState::open;
}

ClientState answer(Client& client, const std::shared_ptr<ipp_t>& request, const Fault& fault,
                   const std::string& authorization) {
    switch (fault.kind) {
        case FaultKind::status: {
            IppHolder refusal = answer_with_status(request.get(), fault.value);
            if (!fault.text.empty()) {
                ippAddString(refusal.get(), IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message",
                             nullptr, fault.text.c_str());
            }
            return write_answer(client, refusal.get());
        }
        case FaultKind::close:
            return ClientState::closed;
        case FaultKind::close_idle:
            return write_answer_then_close(client, answer_request(request).get());
        case FaultKind::truncate:
            return write_truncated_answer(client, answer_request(request).get());
        case FaultKind::silent:
            return stall(client);
        case FaultKind::headers: {
            std::string bytes = encode_message(answer_request(request).get());
            return send_raw(client, answer_head(bytes.size(), false)) ? stall(client)
                                                                      : ClientState::closed;
        }
        case FaultKind::trickle: {
            std::string bytes = encode_message(answer_request(request).get());
            client.trickle = answer_head(bytes.size(), true) + bytes;
            client.hold_ms = fault.value;
            return ClientState::held;
        }
        case FaultKind::http:
            return write_http_status(client, fault.value);
        case FaultKind::basic_auth:
            if (!has_password(authorization, fault.text)) {
                return write_http_status(client, HTTP_STATUS_UNAUTHORIZED);
            }
            break;
        case FaultKind::garbage:
            return write_garbage(client);
        case FaultKind::delay:
        case FaultKind::none:
            break;
    }
    return write_answer(client, answer_request(request).get());
}

}  // namespace

ClientState serve_request(Client& client) {
    char resource[4096];
    http_state_t method = httpReadRequest(client.http, resource, sizeof resource);
    if (method == HTTP_STATE_WAITING) {
        return ClientState::open;
    }
    if (method == HTTP_STATE_ERROR) {
        return ClientState::closed;  // mostly the client closing its end
    }
    http_status_t header;
    while ((header = httpUpdate(client.http)) == HTTP_STATUS_CONTINUE) {
    }
    if (method == HTTP_STATE_UNKNOWN_METHOD || method == HTTP_STATE_UNKNOWN_VERSION ||
        header != HTTP_STATUS_OK) {
        return refuse(client, HTTP_STATUS_BAD_REQUEST);
    }
    if (method != HTTP_STATE_POST) {
        return refuse(client, HTTP_STATUS_METHOD_NOT_ALLOWED);
    }
    const char* content_type = httpGetField(client.http, HTTP_FIELD_CONTENT_TYPE);
    if (content_type == nullptr || strncasecmp(content_type, "application/ipp", 15) != 0) {
        return refuse(client, HTTP_STATUS_UNSUPPORTED_MEDIATYPE);
    }
    const char* authorization = httpGetField(client.http, HTTP_FIELD_AUTHORIZATION);
    std::string credentials = authorization != nullptr ? authorization : "";
    if (httpGetExpect(client.http) == HTTP_STATUS_CONTINUE) {
        httpWriteResponse(client.http, HTTP_STATUS_CONTINUE);
    }

    std::shared_ptr<ipp_t> request(ippNew(), ippDelete);
    ipp_state_t state;
    do {
        state = ippRead(client.http, request.get());
    } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
    if (state == IPP_STATE_ERROR) {
        return refuse(client, HTTP_STATUS_BAD_REQUEST);
    }
    // Document data after the IPP message is read and dropped.
    char rest[8192];
    while (httpGetState(client.http) == HTTP_STATE_POST_RECV &&
           httpRead2(client.http, rest, sizeof rest) > 0) {
    }

    log_request(resource, request.get());
    Fault fault = fault_for_request(ippGetOperation(request.get()));
    if (fault.kind == FaultKind::delay) {
        client.held_request = request;
        client.hold_ms = fault.value;
        return ClientState::held;
    }
    return answer(client, request, fault, credentials);
}

bool is_held(const Client& client) {
    return client.held_request || !client.trickle.empty() || client.hold_ms < 0;
}

ClientState answer_held_request(Client& client) {
    if (!client.trickle.empty()) {
        // The answer announced that the connection closes after it.
        if (!send_raw(client, client.trickle.substr(0, 1))) {
            return ClientState::closed;
        }
        client.trickle.erase(0, 1);
        return client.trickle.empty() ? ClientState::closed : ClientState::held;
    }
    std::shared_ptr<ipp_t> request = std::move(client.held_request);
    client.held_request.reset();
    return answer(client, request, Fault{}, "");
}
