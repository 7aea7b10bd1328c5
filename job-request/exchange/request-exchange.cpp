#include "request-exchange.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "answer-reading.h"
#include "exchange.h"
#include "messages.h"
#include "printable-text.h"
#include "request-sending.h"
#include "request-texts.h"

namespace {

// While a request is on its way, a server that closed its end cannot end the program with
// SIGPIPE: the write fails and the request reports it. (The library writes with send() and no
// flag that would spare the signal.)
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

RequestResult failed(RequestOutcome outcome, std::string error) {
    RequestResult result;
    result.outcome = outcome;
    result.error = std::move(error);
    return result;
}

// The encoded length of one value of the attribute, where the library counts it against
// MAX_REQUEST_VALUE_BYTES; 0 for the values of fixed length and for collections.
size_t value_bytes(ipp_attribute_t* attribute, int i) {
    ipp_tag_t tag = ippGetValueTag(attribute);
    if (tag == IPP_TAG_STRING) {
        int octets = 0;
        ippGetOctetString(attribute, i, &octets);
        return static_cast<size_t>(std::max(octets, 0));
    }
    const char* language = nullptr;
    const char* text = ippGetString(attribute, i, &language);
    if (text == nullptr) {
        return 0;
    }
    if (tag == IPP_TAG_TEXTLANG || tag == IPP_TAG_NAMELANG) {
        // The language and two lengths of two bytes travel inside the value.
        return 4 + (language != nullptr ? std::strlen(language) : 0) + std::strlen(text);
    }
    return std::strlen(text);
}

}  // namespace

std::string unwritable_attribute_text(ipp_t* message, bool members) {
    for (ipp_attribute_t* attribute = ippFirstAttribute(message); attribute != nullptr;
         attribute = ippNextAttribute(message)) {
        const char* name = ippGetName(attribute);
        size_t most_name = members ? MAX_REQUEST_MEMBER_NAME_BYTES : MAX_REQUEST_NAME_BYTES;
        if (name != nullptr && std::strlen(name) > most_name) {
            return name_too_long_text(most_name);
        }
        for (int i = 0; i < ippGetCount(attribute); ++i) {
            if (ipp_t* member = ippGetCollection(attribute, i)) {
                std::string inner = unwritable_attribute_text(member, true);
                if (!inner.empty()) {
                    return inner;
                }
            } else if (value_bytes(attribute, i) > MAX_REQUEST_VALUE_BYTES) {
                return value_too_long_text(name != nullptr ? name : "");
            }
        }
    }
    return "";
}

namespace {

// The bounds hold in three ways. Every wait of the library for the server (the status line,
// the headers, each read of the body) ends after the silence bound or at the deadline, through
// the connection's timeout and its callback. The body is read through our own source, which
// looks at the deadline before each read, so a trickling body cannot stretch it. Only the
// headers are read by the library alone, a line at a time; a server that sends them a byte at
// a time would never let its wait run out, so a watchdog timer shuts the socket down at the
// deadline, whatever the library is doing then.
RequestResult exchange_request(ServerConnection* connection, IppHolder request,
                               const char* resource, const AnswerConsumer* consumer,
                               std::optional<RequestClock::time_point> deadline) {
    if (connection == nullptr) {
        return failed(RequestOutcome::no_answer, cupsLastErrorString());
    }
    if (std::string unwritable = unwritable_attribute_text(request.get()); !unwritable.empty()) {
        return failed(RequestOutcome::no_answer, unwritable);
    }
    SigpipeIgnored sigpipe_ignored;
    Exchange exchange(*connection);
    auto start = RequestClock::now();
    RequestClock::time_point end = start + connection->bounds().whole;
    if (deadline && *deadline < end) {
        end = *deadline;
    }
    connection->begin_request(end);
    exchange.whole_seconds = static_cast<int>(
        std::max<long long>(std::chrono::ceil<std::chrono::seconds>(end - start).count(), 1));
    // No request without its deadline's last resort: one the system gives no timer is not
    // started.
    if (!exchange.watchdog.start()) {
        return failed(RequestOutcome::no_answer, std::strerror(errno));
    }

    std::string error;
    switch (send_until_answered(exchange, request.get(), resource, error)) {
        case SendEnd::answered:
            break;
        case SendEnd::not_sent:
        case SendEnd::refused:
            return failed(RequestOutcome::no_answer, error);
        case SendEnd::lost:
            return failed(RequestOutcome::answer_lost, error);
    }

    IppHolder answer(ippNew());
    AnswerScan scan(ippGetRequestId(request.get()), MAX_WHOLE_ANSWER_BYTES);
    ReadEnd read_end = read_answer(exchange, answer.get(), consumer, scan);
    exchange.watchdog.disarm();
    switch (read_end) {
        case ReadEnd::whole:
            break;
        case ReadEnd::refused:
            return failed(RequestOutcome::answer_lost, scan_text(scan));
        case ReadEnd::cut_short:
            return failed(RequestOutcome::answer_lost,
                          failure_text(exchange, _("The answer was cut short")));
        case ReadEnd::malformed:
            return failed(RequestOutcome::answer_lost,
                          failure_text(exchange, _("The answer is malformed")));
    }

    RequestResult result;
    result.status = static_cast<int>(ippGetStatusCode(answer.get()));
    if (result.status <= IPP_STATUS_OK_CONFLICTING) {
        result.outcome = RequestOutcome::success;
        result.answer = std::move(answer);
    } else {
        result.outcome = RequestOutcome::error_status;
        result.error = status_text(answer.get());
    }
    return result;
}

// Every error text leaves the exchange masked, wherever it came from: the server's
// status-message, the library's last-error text (which it builds from the server's messages
// too), or our own words around a name the caller gave. Any of them may end up on a terminal.
RequestResult masked(RequestResult result) {
    result.error = printable_text(result.error.c_str());
    return result;
}

}  // namespace

RequestResult send_and_judge(ServerConnection* connection, IppHolder request, const char* resource,
                             std::optional<RequestClock::time_point> deadline) {
    return masked(exchange_request(connection, std::move(request), resource, nullptr, deadline));
}

RequestResult send_and_judge(ServerConnection* connection, IppHolder request, const char* resource,
                             const AttributeConsumer& consumer,
                             std::optional<RequestClock::time_point> deadline) {
    return masked(exchange_request(connection, std::move(request), resource, &consumer, deadline));
}

std::string without_final_period(const std::string& text) {
    if (!text.empty() && text.back() == '.') {
        return text.substr(0, text.size() - 1);
    }
    return text;
}
