#include "request-sending.h"

#include <algorithm>
#include <cstring>

#include "messages.h"
#include "request-texts.h"

namespace {

using std::chrono::milliseconds;

// Credentials are sent at most this many times after the server refused a request.
constexpr int MAX_AUTHENTICATIONS = 3;

// What one request's tries have been through so far.
struct Tries {
    Exchange& exchange;
    const char* resource;
    int authentications = 0;
    bool upgraded = false;
    bool posted_again = false;
};

// The library opens the connection again by itself on the next POST after an HTTP status of 400
// or more, or after it found the connection failed (libcups 2.4, http_send): opening it here as
// well would cost a second connection per try.
bool library_reopens(http_t* http) {
    int status = httpGetStatus(http);
    return status == HTTP_STATUS_ERROR || status >= HTTP_STATUS_BAD_REQUEST;
}

// Before a try: a connection left in the middle of an answer is opened again, once.
bool open_if_needed(Exchange& exchange, std::string& error) {
    ServerConnection& connection = exchange.connection;
    if (!connection.must_reopen()) {
        return true;
    }
    connection.set_must_reopen(false);
    if (library_reopens(exchange.http())) {
        return true;
    }
    auto left = std::chrono::ceil<milliseconds>(connection.deadline() - RequestClock::now());
    if (left <= milliseconds::zero()) {
        error = deadline_text(exchange);
        return false;
    }
    int wait = static_cast<int>(std::min(connection.bounds().silence, left).count());
    if (httpReconnect2(exchange.http(), wait, nullptr) != 0) {
        int failure = httpError(exchange.http());
        error = failure != 0 ? std::strerror(failure) : cupsLastErrorString();
        connection.set_must_reopen(true);
        return false;
    }
    return true;
}

// The POST with its headers, then the IPP message; false when the connection failed. The
// watchdog watches the socket from the moment the POST has it.
bool post_request(Exchange& exchange, ipp_t* request, const char* resource) {
    http_t* http = exchange.http();
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    // The credentials that cupsDoAuthentication settled on go with every request, as with the
    // library's own sender.
    if (const char* credentials = httpGetAuthString(http)) {
        httpSetField(http, HTTP_FIELD_AUTHORIZATION, credentials);
    }
    httpSetLength(http, ippLength(request));
    if (!exchange.connection.prepare_wait() || httpPost(http, resource) != 0) {
        return false;
    }
    exchange.watchdog.arm(exchange.connection.deadline(), httpGetFd(http));
    ippSetState(request, IPP_STATE_IDLE);
    ipp_state_t state;
    do {
        state = ippWrite(http, request);
    } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
    return state == IPP_STATE_DATA;
}

// The HTTP status of the answer; HTTP_STATUS_ERROR when none came. A number, never kept as
// the library's enumeration: a server may send any status code, and a value outside the
// enumeration must not live in a variable of its type.
int read_status(Exchange& exchange) {
    int status;
    do {
        if (!exchange.connection.prepare_wait()) {
            return HTTP_STATUS_ERROR;
        }
        status = httpUpdate(exchange.http());
    } while (status == HTTP_STATUS_CONTINUE);
    return status;
}

// HTTP 401: the library's authentication, then one more try, at most three times.
bool authenticate_again(Tries& tries, std::string& error) {
    if (tries.authentications == MAX_AUTHENTICATIONS) {
        error = _("The server refused the authentication");
        return false;
    }
    ++tries.authentications;
    // The time someone takes to type a password is not the server's.
    auto asked = RequestClock::now();
    int refused = cupsDoAuthentication(tries.exchange.http(), "POST", tries.resource);
    tries.exchange.connection.extend_deadline(RequestClock::now() - asked);
    if (refused != 0) {
        error = _("The authentication was canceled");
        return false;
    }
    return true;
}

// HTTP 426: the connection switches to encryption, once.
bool upgrade_encryption(Tries& tries, int status, std::string& error) {
    if (tries.upgraded) {
        error = http_status_text(status);
        return false;
    }
    tries.upgraded = true;
    Exchange& exchange = tries.exchange;
    if (!exchange.connection.prepare_wait() ||
        httpEncryption(exchange.http(), HTTP_ENCRYPTION_REQUIRED) != 0) {
        const char* library_text = cupsLastErrorString();
        error = failure_text(exchange, library_text != nullptr && *library_text
                                           ? library_text
                                           : http_status_text(status));
        // The connection keeps the run's own mode, or every reconnection would try the
        // upgrade that just failed.
        httpEncryption(exchange.http(), cupsEncryption());
        exchange.connection.set_must_reopen(true);
        return false;
    }
    // The upgrade read the refusal's rest and left the connection encrypted and ready.
    exchange.connection.set_must_reopen(false);
    return true;
}

// A POST that failed before the request was out: nothing has reached the server. It may have
// closed a connection that waited long between two requests; a new one gets one more try.
bool post_again(Tries& tries) {
    Exchange& exchange = tries.exchange;
    if (tries.posted_again || exchange.connection.wait_end() != WaitEnd::none ||
        exchange.watchdog.fired()) {
        return false;
    }
    tries.posted_again = true;
    return true;
}

}  // namespace

SendEnd send_until_answered(Exchange& exchange, ipp_t* request, const char* resource,
                            std::string& error) {
    Tries tries{exchange, resource};
    while (true) {
        // Whatever happens to the connection between two tries happens unwatched: the socket
        // may change.
        exchange.watchdog.disarm();
        if (!open_if_needed(exchange, error)) {
            return SendEnd::not_sent;
        }
        if (!post_request(exchange, request, resource)) {
            exchange.connection.set_must_reopen(true);
            if (post_again(tries)) {
                continue;
            }
            error = connection_error_text(exchange);
            return SendEnd::not_sent;
        }
        int status = read_status(exchange);
        if (status == HTTP_STATUS_OK) {
            return SendEnd::answered;
        }
        // The rest of a refusal is not read: the connection is opened again.
        exchange.connection.set_must_reopen(true);
        exchange.watchdog.disarm();
        switch (status) {
            case HTTP_STATUS_ERROR:
                error = connection_error_text(exchange);
                return SendEnd::lost;
            case HTTP_STATUS_UNAUTHORIZED:
                if (!authenticate_again(tries, error)) {
                    return SendEnd::refused;
                }
                continue;
            case HTTP_STATUS_UPGRADE_REQUIRED:
                if (!upgrade_encryption(tries, status, error)) {
                    return SendEnd::refused;
                }
                continue;
            default:
                error = http_status_text(status);
                return SendEnd::refused;
        }
    }
}
