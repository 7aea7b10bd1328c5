// Reading requests from and writing answers to a client connection.
#include "server-clients.h"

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

ClientState answer(Client& client, const std::shared_ptr<ipp_t>& request, const Fault& fault) {
    switch (fault.kind) {
        case FaultKind::status:
            return write_answer(client, answer_with_status(request.get(), fault.value).get());
        case FaultKind::close:
            return ClientState::closed;
        case FaultKind::truncate:
            return write_truncated_answer(client, answer_request(request).get());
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
    return answer(client, request, fault);
}

ClientState answer_held_request(Client& client) {
    std::shared_ptr<ipp_t> request = std::move(client.held_request);
    client.held_request.reset();
    return answer(client, request, Fault{});
}
