#include "request-sending.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "messages.h"
#include "request-texts.h"

namespace {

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

// The library's sender opens a connection again by itself, with a fixed 30 s connect timeout,
// when it has no socket or the last status it read was an error or 400 and above (libcups 2.4,
// http_send): such a connection is always opened again here first, within the deadline.
bool library_would_reopen(http_t* http) {
    int status = httpGetStatus(http);
    return httpGetFd(http) < 0 || status == HTTP_STATUS_ERROR || status >= HTTP_STATUS_BAD_REQUEST;
}

// Before a try: a connection that a request left broken, or that the library would open again
// by itself, is opened again here.
bool open_if_needed(Exchange& exchange, std::string& error) {
    ServerConnection& connection = exchange.connection;
    if (!connection.must_reopen() && !library_would_reopen(exchange.http())) {
        return true;
    }
    connection.set_must_reopen(true);
    if (connection.reopen()) {
        return true;
    }
    int failure = connection.reopen_error();
    error = failure_text(exchange, failure != 0 ? std::strerror(failure) : cupsLastErrorString());
    return false;
}

// True when the server has closed the connection, or sent something no request asked for. On a
// connection between two requests: a kept-alive connection that the server ended while it was
// idle, and nothing of the next request has gone out on it yet.
bool server_ended(http_t* http) {
    pollfd idle{httpGetFd(http), POLLIN | POLLRDHUP, 0};
    return poll(&idle, 1, 0) > 0;
}

enum class PostEnd {
    posted,             // the POST and the whole IPP message went out
    closed_while_idle,  // nothing went out: the server had closed the connection before
    failed,             // the connection failed with part of the request out, or none of it
};

// The POST with its headers, then the IPP message. The watchdog watches the socket from the
// moment the POST has it.
PostEnd post_request(Exchange& exchange, ipp_t* request, const char* resource) {
    http_t* http = exchange.http();
    if (server_ended(http)) {
        return PostEnd::closed_while_idle;
    }
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    // The credentials that cupsDoAuthentication settled on go with every request, as with the
    // library's own sender.
    if (const char* credentials = httpGetAuthString(http)) {
        httpSetField(http, HTTP_FIELD_AUTHORIZATION, credentials);
    }
    httpSetLength(http, ippLength(request));
    if (!exchange.connection.prepare_wait() || httpPost(http, resource) != 0) {
        return PostEnd::failed;
    }
    exchange.watchdog.arm(exchange.connection.deadline(), httpGetFd(http));
    ippSetState(request, IPP_STATE_IDLE);
    ipp_state_t state;
    do {
        state = ippWrite(http, request);
    } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
    return state == IPP_STATE_DATA ? PostEnd::posted : PostEnd::failed;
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

// HTTP 426: a new connection, switched to encryption before the request goes out again, once.
// (The library's own switch on this connection would first open it again by itself, unbounded.)
bool upgrade_encryption(Tries& tries, int status, std::string& error) {
    if (tries.upgraded) {
        error = http_status_text(status);
        return false;
    }
    tries.upgraded = true;
    Exchange& exchange = tries.exchange;
    // On failure the run's own mode stays the connection's, or every later opening would try
    // the upgrade that just failed.
    if (!exchange.connection.reopen(HTTP_ENCRYPTION_REQUIRED)) {
        // The library says what failed: the connect, or the switch.
        const char* library_text = cupsLastErrorString();
        error = failure_text(exchange, library_text != nullptr && *library_text
                                           ? library_text
                                           : http_status_text(status));
        return false;
    }
    return true;
}

// Sending a request again is safe exactly when none of its bytes can have reached the server:
// then the server cannot have acted on it, whatever it is, and a marking cannot happen twice.
// That is known only when the server had closed the connection before the POST began (a
// kept-alive connection it ended while idle, seen before anything was written). Once a byte of
// the request was written, no try follows: the server may have read the request to its end
// before the connection failed, and only the caller, by asking the server, can learn whether it
// acted. Once only, so that a server that closes every connection at once ends the request.
bool post_again(Tries& tries) {
    if (tries.posted_again) {
        return false;
    }
    tries.posted_again = true;
    tries.exchange.connection.set_must_reopen(true);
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
        switch (post_request(exchange, request, resource)) {
            case PostEnd::posted:
                break;
            case PostEnd::closed_while_idle:
                if (post_again(tries)) {
                    continue;
                }
                exchange.connection.set_must_reopen(true);
                error = failure_text(exchange, _("The server closed the connection"));
                return SendEnd::not_sent;
            case PostEnd::failed:
                exchange.connection.set_must_reopen(true);
                // A write the server's reset refused leaves the library no error of its own.
                error = httpError(exchange.http()) == 0 && server_ended(exchange.http())
                            ? failure_text(exchange, _("The server closed the connection"))
                            : connection_error_text(exchange);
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
