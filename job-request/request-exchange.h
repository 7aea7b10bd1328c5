// Sending a request and judging its answer: the one step every request of both clients goes
// through, with bounds that no server can stretch.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "ipp-holders.h"

using RequestClock = std::chrono::steady_clock;

// How long a request may take. The programs keep the defaults; tests shorten them.
struct RequestBounds {
    // The longest wait for the next byte from the server, at any point of the answer.
    std::chrono::milliseconds silence{std::chrono::seconds(30)};
    // The whole request: every attempt, reconnection and byte; a server that trickles its
    // answer cannot stretch it.
    std::chrono::milliseconds whole{std::chrono::seconds(120)};
};
void set_request_bounds(const RequestBounds& bounds);
const RequestBounds& request_bounds();

enum class RequestOutcome {
    success,       // an answer with a successful status
    error_status,  // an answer whose status is above successful-ok-conflicting-attributes
    no_answer,     // no (whole, readable) answer
    answer_lost,   // the request went out whole; its answer did not come whole
};

struct RequestResult {
    RequestOutcome outcome = RequestOutcome::no_answer;
    IppHolder answer;  // on success only
    // What went wrong, for the error message: the answer's status-message or the status's
    // name, or what became of the request; empty on success. After answer_lost the server may
    // have done what the request asked: only a new question can tell.
    std::string error;
};

// Sends the request (taken over) to the resource and reads and judges the answer. HTTP 401 is
// answered by the library's authentication (its own password prompt or local certificate) and
// the request sent again, at most three times; HTTP 426 switches the connection to encryption
// and sends it once more; any other HTTP status but 200 ends the request. Nothing is printed.
// The request ends at the bounds, or at the deadline when that comes first. A connection that
// a request left broken is opened again before the next request on it.
RequestResult send_and_judge(http_t* connection, IppHolder request, const char* resource,
                             std::optional<RequestClock::time_point> deadline = std::nullopt);

// Receives the attributes of a successful answer one at a time, in the server's order, each
// once it is whole (with all its values). It must not keep them: each is deleted soon after.
using AttributeConsumer = std::function<void(ipp_attribute_t*)>;

// The same request, but the attributes of a successful answer go to the consumer as they
// arrive instead of staying in memory: an answer of any size costs the memory of a few
// attributes. The answer returned on success holds none of them. The consumer may have seen
// the first attributes of an answer that turns out cut short or malformed (no_answer): what it
// made of them is then to be dropped. An answer with an error status is read whole and judged
// as above, and the consumer sees none of it.
RequestResult send_and_judge(http_t* connection, IppHolder request, const char* resource,
                             const AttributeConsumer& consumer,
                             std::optional<RequestClock::time_point> deadline = std::nullopt);

// The text without one final period, for a message that adds its own.
std::string without_final_period(const std::string& text);

// Forgets what the exchange knows about the connection; called when it is closed.
void forget_connection(http_t* connection);
