#include "request-exchange.h"

#include <signal.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "messages.h"
#include "request-watchdog.h"

namespace {

using std::chrono::milliseconds;

RequestBounds bounds;

// Connections that a request left somewhere in the middle of an answer, or whose server said
// it closes them: the next request opens them again first.
std::set<http_t*> broken_connections;

// Credentials are sent at most this many times after the server refused a request.
constexpr int MAX_AUTHENTICATIONS = 3;
// The answer is read in pieces of this size; the library's own reader asks the socket for a
// few bytes at a time.
constexpr size_t READ_BUFFER_SIZE = 64 * 1024;

enum class WaitEnd { none, silence, deadline };

// One request on its way: its deadline, why a wait ended, and the answer's bytes as they come.
struct Exchange {
    http_t* http = nullptr;
    RequestClock::time_point deadline;
    int whole_seconds = 0;  // the time the request had, for the message
    const RequestWatchdog* watchdog = nullptr;
    WaitEnd wait_end = WaitEnd::none;
    std::vector<char> buffer = std::vector<char>(READ_BUFFER_SIZE);
    size_t next = 0;  // first byte of the buffer not yet handed to the IPP reader
    size_t end = 0;
    bool stream_ended = false;  // the connection ended inside the body
    bool answer_lost = false;   // the request went out whole; its answer did not come whole
};

int seconds_rounded_up(RequestClock::duration duration) {
    auto seconds = std::chrono::ceil<std::chrono::seconds>(duration).count();
    return static_cast<int>(std::max<long long>(seconds, 1));
}

// A message text with its one number filled in.
std::string formatted(const char* format, int number) {
    char line[512];
    std::snprintf(line, sizeof line, format, number);
    return line;
}

// Our own texts, translated here, where they become the text of a message.
std::string silence_text() {
    int seconds = seconds_rounded_up(bounds.silence);
    return formatted(ngettext("The server sent nothing for %d second",
                              "The server sent nothing for %d seconds", seconds),
                     seconds);
}

std::string deadline_text(const Exchange& exchange) {
    return formatted(ngettext("No whole answer within %d second",
                              "No whole answer within %d seconds", exchange.whole_seconds),
                     exchange.whole_seconds);
}

std::string http_status_text(http_status_t status) {
    return formatted(_("The server answered with HTTP status %d"), status);
}

// Why the server's part of the exchange failed: a bound that ran out comes first, because the
// library then sees only the end of a stream or an error of its own.
std::string failure_text(const Exchange& exchange, const char* otherwise) {
    if (exchange.watchdog->fired() || exchange.wait_end == WaitEnd::deadline) {
        return deadline_text(exchange);
    }
    if (exchange.wait_end == WaitEnd::silence) {
        return silence_text();
    }
    return otherwise;
}

// The library's text for a failed system call on the connection, where it says something.
std::string connection_error_text(const Exchange& exchange) {
    int error = httpError(exchange.http);
    if (error == EPIPE || error == ECONNRESET) {
        return failure_text(exchange, _("The server closed the connection"));
    }
    if (error == 0 || error == EINVAL) {
        return failure_text(exchange, _("The answer is malformed"));
    }
    return failure_text(exchange, std::strerror(error));
}

int give_up_waiting(http_t*, void* context) {
    auto* exchange = static_cast<Exchange*>(context);
    exchange->wait_end =
        RequestClock::now() >= exchange->deadline ? WaitEnd::deadline : WaitEnd::silence;
    return 0;
}

// Before every wait for the server: the library's wait ends after the silence bound, or at the
// deadline when that is nearer. False when the deadline has passed already.
bool prepare_wait(Exchange& exchange) {
    auto left = exchange.deadline - RequestClock::now();
    if (left <= RequestClock::duration::zero()) {
        exchange.wait_end = WaitEnd::deadline;
        return false;
    }
    milliseconds wait = std::min(bounds.silence, std::chrono::ceil<milliseconds>(left));
    httpSetTimeout(exchange.http, static_cast<double>(wait.count()) / 1000.0, give_up_waiting,
                   &exchange);
    return true;
}

// Fills the buffer with what the server sends next, as much as there is up to its size.
bool refill(Exchange& exchange) {
    exchange.next = exchange.end = 0;
    if (httpGetState(exchange.http) == HTTP_STATE_WAITING || !prepare_wait(exchange)) {
        return false;  // the body is over, or the time
    }
    ssize_t count = httpRead2(exchange.http, exchange.buffer.data(), exchange.buffer.size());
    if (count > 0) {
        exchange.end = static_cast<size_t>(count);
        return true;
    }
    if (httpGetState(exchange.http) != HTTP_STATE_WAITING) {
        exchange.stream_ended = true;
    }
    return false;
}

// The IPP reader's source: exactly the bytes asked for, fewer only when the answer ends.
ssize_t read_answer(void* context, ipp_uchar_t* buffer, size_t length) {
    auto* exchange = static_cast<Exchange*>(context);
    size_t copied = 0;
    while (copied < length) {
        if (exchange->next == exchange->end && !refill(*exchange)) {
            break;
        }
        size_t count = std::min(length - copied, exchange->end - exchange->next);
        std::memcpy(buffer + copied, exchange->buffer.data() + exchange->next, count);
        exchange->next += count;
        copied += count;
    }
    return static_cast<ssize_t>(copied);
}

// After the IPP message: the rest of the body, normally nothing but the end of its chunks.
// False when there is more, or the body does not end: the connection is then not reusable.
bool finish_body(Exchange& exchange) {
    if (exchange.next != exchange.end) {
        return false;
    }
    while (httpGetState(exchange.http) != HTTP_STATE_WAITING) {
        if (!prepare_wait(exchange) ||
            httpRead2(exchange.http, exchange.buffer.data(), exchange.buffer.size()) != 0) {
            return false;
        }
        if (httpGetState(exchange.http) != HTTP_STATE_WAITING) {
            return false;
        }
    }
    return true;
}

bool announces_close(http_t* http) {
    const char* connection = httpGetField(http, HTTP_FIELD_CONNECTION);
    return connection != nullptr && strcasecmp(connection, "close") == 0;
}

// The POST with its headers, then the IPP message; false when the connection failed.
bool post_request(Exchange& exchange, ipp_t* request, const char* resource) {
    http_t* http = exchange.http;
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    // The credentials that cupsDoAuthentication settled on go with every request, as with the
    // library's own sender.
    if (const char* credentials = httpGetAuthString(http)) {
        httpSetField(http, HTTP_FIELD_AUTHORIZATION, credentials);
    }
    httpSetLength(http, ippLength(request));
    if (!prepare_wait(exchange) || httpPost(http, resource) != 0) {
        return false;
    }
    ippSetState(request, IPP_STATE_IDLE);
    ipp_state_t state;
    do {
        state = ippWrite(http, request);
    } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
    return state == IPP_STATE_DATA;
}

// The HTTP status of the answer; HTTP_STATUS_ERROR when none came.
http_status_t read_status(Exchange& exchange) {
    http_status_t status;
    do {
        if (!prepare_wait(exchange)) {
            return HTTP_STATUS_ERROR;
        }
        status = httpUpdate(exchange.http);
    } while (status == HTTP_STATUS_CONTINUE);
    return status;
}

bool reconnect(Exchange& exchange, std::string& error) {
    auto left = std::chrono::ceil<milliseconds>(exchange.deadline - RequestClock::now());
    if (left <= milliseconds::zero()) {
        error = deadline_text(exchange);
        return false;
    }
    int wait = static_cast<int>(std::min(bounds.silence, left).count());
    if (httpReconnect2(exchange.http, wait, nullptr) != 0) {
        int failure = httpError(exchange.http);
        error = failure != 0 ? std::strerror(failure) : cupsLastErrorString();
        return false;
    }
    broken_connections.erase(exchange.http);
    return true;
}

// The answer's own text for its status, as the library reports it.
std::string status_text(ipp_t* answer) {
    ipp_attribute_t* message = ippFindAttribute(answer, "status-message", IPP_TAG_TEXT);
    const char* text = message != nullptr ? ippGetString(message, 0, nullptr) : nullptr;
    return text != nullptr ? text : ippErrorString(ippGetStatusCode(answer));
}

// Hands the whole attributes of an answer, as far as it has been read, to the consumer and
// deletes them. The library's reader, between two of its steps, keeps pointers to the last two
// attributes (the one that may still receive values, and the one before it, whose link it
// mends when the last one grows) and its cursor on the last: those two stay until later ones
// arrive, and the cursor is put back where the reader left it.
class AttributeHandover {
  public:
    AttributeHandover(ipp_t* answer, const AttributeConsumer& consumer)
        : answer_(answer), consumer_(consumer) {}

    // After a step of the reader; at the end of the answer every attribute is whole.
    void pass_whole(bool answer_ended) {
        present_.clear();
        for (ipp_attribute_t* attribute = ippFirstAttribute(answer_); attribute != nullptr;
             attribute = ippNextAttribute(answer_)) {
            present_.push_back(attribute);
        }
        size_t count = present_.size();
        size_t whole = answer_ended ? count : (count > 0 ? count - 1 : 0);
        for (size_t i = handed_; i < whole; ++i) {
            consumer_(present_[i]);
        }
        size_t deleted = answer_ended ? count : (count > 2 ? count - 2 : 0);
        for (size_t i = 0; i < deleted; ++i) {
            ippDeleteAttribute(answer_, present_[i]);
        }
        handed_ = whole - deleted;
        if (deleted < count) {
            ipp_attribute_t* attribute = ippFirstAttribute(answer_);
            while (attribute != present_.back()) {
                attribute = ippNextAttribute(answer_);
            }
        }
    }

  private:
    ipp_t* answer_;
    const AttributeConsumer& consumer_;
    std::vector<ipp_attribute_t*> present_;
    size_t handed_ = 0;  // of the attributes left at the front, those the consumer has had
};

// Reads the answer after its HTTP status 200, whole or, with a consumer and a successful
// status, handing its attributes over as they come. False when it is malformed or cut short.
bool read_answer_body(Exchange& exchange, ipp_t* answer, const AttributeConsumer* consumer) {
    ipp_state_t state;
    if (consumer == nullptr) {
        do {
            state = ippReadIO(&exchange, read_answer, 1, nullptr, answer);
        } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
        return state == IPP_STATE_DATA;
    }
    // Not blocking, the reader comes back after the header and after each value. The status
    // decides after the header: an error's answer is small and judged whole.
    state = ippReadIO(&exchange, read_answer, 0, nullptr, answer);
    std::optional<AttributeHandover> handover;
    if (state != IPP_STATE_ERROR && ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING) {
        handover.emplace(answer, *consumer);
    }
    while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR) {
        state = ippReadIO(&exchange, read_answer, 0, nullptr, answer);
        if (handover && state != IPP_STATE_ERROR) {
            handover->pass_whole(state == IPP_STATE_DATA);
        }
    }
    return state == IPP_STATE_DATA;
}

// While a request is on its way, a server that closed its end cannot end the program with
// SIGPIPE: the write fails and the request reports it.
class SigpipeIgnored {
  public:
    SigpipeIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~SigpipeIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }
    SigpipeIgnored(const SigpipeIgnored&) = delete;
    SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

  private:
    struct sigaction previous_;
};

// The library keeps the timeout callback; it must not outlive the exchange it points to.
class TimeoutCleared {
  public:
    explicit TimeoutCleared(http_t* http) : http_(http) {}
    ~TimeoutCleared() { httpSetTimeout(http_, 0.0, nullptr, nullptr); }
    TimeoutCleared(const TimeoutCleared&) = delete;
    TimeoutCleared& operator=(const TimeoutCleared&) = delete;

  private:
    http_t* http_;
};

RequestResult no_answer(std::string error) {
    RequestResult result;
    result.error = std::move(error);
    return result;
}

// Sends until an answer with HTTP status 200 begins; the error text otherwise.
bool send_until_answered(Exchange& exchange, RequestWatchdog& watchdog, ipp_t* request,
                         const char* resource, std::string& error) {
    http_t* http = exchange.http;
    int authentications = 0;
    bool upgraded = false;
    bool posted_again = false;
    while (true) {
        if (broken_connections.count(http) != 0 && !reconnect(exchange, error)) {
            return false;
        }
        watchdog.arm(exchange.deadline, httpGetFd(http));
        if (!post_request(exchange, request, resource)) {
            broken_connections.insert(http);
            // Nothing has reached the server: it may have closed a connection that waited
            // long between two requests. A new one gets one more try.
            if (!posted_again && exchange.wait_end == WaitEnd::none && !watchdog.fired()) {
                posted_again = true;
                continue;
            }
            error = connection_error_text(exchange);
            return false;
        }
        http_status_t status = read_status(exchange);
        if (status == HTTP_STATUS_OK) {
            return true;
        }
        // The rest of a refusal is not read: the connection is opened again.
        broken_connections.insert(http);
        if (status == HTTP_STATUS_ERROR) {
            exchange.answer_lost = true;
            error = connection_error_text(exchange);
            return false;
        }
        if (status == HTTP_STATUS_UNAUTHORIZED) {
            if (authentications == MAX_AUTHENTICATIONS) {
                error = _("The server refused the authentication");
                return false;
            }
            ++authentications;
            // The time someone takes to type a password is not the server's: the deadline
            // moves by it, and the watchdog sleeps meanwhile.
            watchdog.disarm();
            auto asked = RequestClock::now();
            int refused = cupsDoAuthentication(http, "POST", resource);
            exchange.deadline += RequestClock::now() - asked;
            if (refused != 0) {
                error = _("The authentication was canceled");
                return false;
            }
            continue;
        }
        if (status == HTTP_STATUS_UPGRADE_REQUIRED && !upgraded) {
            upgraded = true;
            if (!prepare_wait(exchange) || httpEncryption(http, HTTP_ENCRYPTION_REQUIRED) != 0) {
                const char* library_text = cupsLastErrorString();
                error = failure_text(exchange, library_text != nullptr && *library_text
                                                   ? library_text
                                                   : http_status_text(status).c_str());
                // The connection keeps the run's own mode, or every reconnection would try
                // the upgrade that just failed.
                httpEncryption(http, cupsEncryption());
                return false;
            }
            broken_connections.erase(http);
            continue;
        }
        error = http_status_text(status);
        return false;
    }
}

}  // namespace

void set_request_bounds(const RequestBounds& new_bounds) {
    bounds = new_bounds;
}

const RequestBounds& request_bounds() {
    return bounds;
}

std::string without_final_period(const std::string& text) {
    if (!text.empty() && text.back() == '.') {
        return text.substr(0, text.size() - 1);
    }
    return text;
}

void forget_connection(http_t* connection) {
    broken_connections.erase(connection);
}

namespace {

// The bounds hold in three ways. Every wait of the library for the server (the status line,
// the headers, each read of the body) ends after the silence bound or at the deadline, through
// the connection's timeout and a callback that gives up. The body is read through our own
// source, which looks at the deadline before each read, so a trickling body cannot stretch
// it. Only the headers are read by the library alone, a line at a time; a server that sends
// them a byte at a time would never let its wait run out, so a watchdog timer shuts the socket
// down at the deadline, whatever the library is doing then.
RequestResult exchange_request(http_t* connection, IppHolder request, const char* resource,
                               const AttributeConsumer* consumer,
                               std::optional<RequestClock::time_point> deadline) {
    if (connection == nullptr) {
        return no_answer(cupsLastErrorString());
    }
    SigpipeIgnored sigpipe_ignored;
    TimeoutCleared timeout_cleared(connection);
    RequestWatchdog watchdog;

    Exchange exchange;
    exchange.http = connection;
    auto start = RequestClock::now();
    exchange.deadline = start + bounds.whole;
    if (deadline && *deadline < exchange.deadline) {
        exchange.deadline = *deadline;
    }
    exchange.whole_seconds = seconds_rounded_up(exchange.deadline - start);
    exchange.watchdog = &watchdog;

    std::string error;
    if (!send_until_answered(exchange, watchdog, request.get(), resource, error)) {
        RequestResult result = no_answer(error);
        result.outcome = exchange.answer_lost ? RequestOutcome::answer_lost : result.outcome;
        return result;
    }

    IppHolder answer(ippNew());
    if (!read_answer_body(exchange, answer.get(), consumer) || watchdog.fired()) {
        broken_connections.insert(connection);
        RequestResult result =
            no_answer(failure_text(exchange, exchange.stream_ended ? _("The answer was cut short")
                                                                   : _("The answer is malformed")));
        result.outcome = RequestOutcome::answer_lost;
        return result;
    }
    if (!finish_body(exchange) || announces_close(connection) || watchdog.fired()) {
        broken_connections.insert(connection);
    }
    watchdog.disarm();

    RequestResult result;
    if (ippGetStatusCode(answer.get()) <= IPP_STATUS_OK_CONFLICTING) {
        result.outcome = RequestOutcome::success;
        result.answer = std::move(answer);
    } else {
        result.outcome = RequestOutcome::error_status;
        result.error = status_text(answer.get());
    }
    return result;
}

}  // namespace

RequestResult send_and_judge(http_t* connection, IppHolder request, const char* resource,
                             std::optional<RequestClock::time_point> deadline) {
    return exchange_request(connection, std::move(request), resource, nullptr, deadline);
}

RequestResult send_and_judge(http_t* connection, IppHolder request, const char* resource,
                             const AttributeConsumer& consumer,
                             std::optional<RequestClock::time_point> deadline) {
    return exchange_request(connection, std::move(request), resource, &consumer, deadline);
}
