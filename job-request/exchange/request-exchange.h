// Sending a request and judging its answer: the one step every request of both clients goes
// through, with bounds that no server can stretch.
#pragma once

#include <cups/cups.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "connection.h"
#include "ipp-holders.h"
#include "request-limits.h"

enum class RequestOutcome {
    success,       // an answer with a successful status
    error_status,  // an answer whose status is above successful-ok-conflicting-attributes
    no_answer,     // the request did not go out whole (or at all), or the server refused it by
                   // its HTTP status
    answer_lost,   // the request went out whole; its answer did not come whole (silence, the
                   // deadline, a closed connection, cut short, malformed or refused unread):
                   // the server may have acted on it
};

struct RequestResult {
    RequestOutcome outcome = RequestOutcome::no_answer;
    IppHolder answer;  // on success only
    // The answer's status code, when an answer came whole (success or error_status). An int:
    // a server may send any 16-bit code, and one beyond ipp_status_t's enumerators is no value
    // of that type.
    int status = IPP_STATUS_OK;
    // What went wrong, for the error message: the answer's status-message or the status's
    // name, or what became of the request; empty on success. Masked as printable_text masks,
    // whatever its source: a server chooses its status-message, and the library builds its
    // last-error text from it.
    std::string error;
};

// Why the library's writer would refuse the message, at any depth of collections (members:
// the message is a collection's), in words; empty when it writes it whole (request-limits.h).
std::string unwritable_attribute_text(ipp_t* message, bool members = false);

// Sends the request (taken over) to the resource on the connection and reads and judges the
// answer. A request the library's writer would refuse (unwritable_attribute_text) is not sent at
// all. HTTP 401 is answered by the library's authentication (its own password prompt or local
// certificate) and the request sent again on a new connection, at most three times; HTTP 426
// switches the connection to encryption and sends it once more; any other HTTP status but 200
// ends the request. An answer whose request-id is not the request's, whose version is not 1.x
// or 2.x, whose collections nest deeper than 64 levels, that is larger than 16 MiB or that
// holds anything outside what every reader of the format walks alike (answer-scan.h) is
// refused before the library reads that part of it. Nothing is printed. The request ends at the
// connection's bounds, or at the deadline when that comes first; every connect it makes lies
// within them too, and one that the system gives no timer for its deadline is not started. A
// connection that a request left broken is opened again before the next request on it. No
// connection (null): no_answer with the library's last error.
RequestResult send_and_judge(ServerConnection* connection, IppHolder request, const char* resource,
                             std::optional<RequestClock::time_point> deadline = std::nullopt);

// Receives the attributes of a successful answer one at a time, in the server's order, each
// once it is whole (with all its values). It must not keep them: each is deleted soon after.
using AttributeConsumer = std::function<void(ipp_attribute_t*)>;

// The same request, but the attributes of a successful answer go to the consumer as they
// arrive instead of staying in memory: an answer of any size costs the memory of a few
// attributes, and has no size cap; one attribute larger than 1 MiB is refused. The answer returned
// on success holds none of them. The consumer may have seen the first attributes of an answer that
// turns out cut short or malformed (answer_lost): what it made of them is then to be dropped. An
// answer with an error status is read whole and judged as above, and the consumer sees none of it.
RequestResult send_and_judge(ServerConnection* connection, IppHolder request, const char* resource,
                             const AttributeConsumer& consumer,
                             std::optional<RequestClock::time_point> deadline = std::nullopt);

// The text without one final period, for a message that adds its own.
std::string without_final_period(const std::string& text);
