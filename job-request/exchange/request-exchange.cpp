#include "request-exchange.h"

#include <signal.h>

#include <algorithm>
#include <cstring>

#include "answer-reading.h"
#include "exchange.h"
#include "messages.h"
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

// The name of the first attribute, at any depth of collections, whose name or one of whose
// values the library could not encode (it writes lengths of two bytes, and refuses more than
// MAX_REQUEST_VALUE_BYTES); null when every one fits.
const char* too_long_attribute(ipp_t* message) {
    for (ipp_attribute_t* attribute = ippFirstAttribute(message); attribute != nullptr;
         attribute = ippNextAttribute(message)) {
        const char* name = ippGetName(attribute);
        if (name != nullptr && std::strlen(name) > MAX_REQUEST_VALUE_BYTES) {
            return name;
        }
        for (int i = 0; i < ippGetCount(attribute); ++i) {
            size_t length = 0;
            if (const char* text = ippGetString(attribute, i, nullptr)) {
                length = std::strlen(text);
            } else if (ippGetValueTag(attribute) == IPP_TAG_STRING) {
                int octets = 0;
                ippGetOctetString(attribute, i, &octets);
                length = static_cast<size_t>(std::max(octets, 0));
            } else if (ipp_t* member = ippGetCollection(attribute, i)) {
                if (const char* inner = too_long_attribute(member)) {
                    return inner;
                }
            }
            if (length > MAX_REQUEST_VALUE_BYTES) {
                return name != nullptr ? name : "";
            }
        }
    }
    return nullptr;
}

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
    if (const char* name = too_long_attribute(request.get())) {
        return failed(RequestOutcome::no_answer, value_too_long_text(name));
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
    result.status = ippGetStatusCode(answer.get());
    if (result.status <= IPP_STATUS_OK_CONFLICTING) {
        result.outcome = RequestOutcome::success;
        result.answer = std::move(answer);
    } else {
        result.outcome = RequestOutcome::error_status;
        result.error = status_text(answer.get());
    }
    return result;
}

}  // namespace

RequestResult send_and_judge(ServerConnection* connection, IppHolder request, const char* resource,
                             std::optional<RequestClock::time_point> deadline) {
    return exchange_request(connection, std::move(request), resource, nullptr, deadline);
}

RequestResult send_and_judge(ServerConnection* connection, IppHolder request, const char* resource,
                             const AttributeConsumer& consumer,
                             std::optional<RequestClock::time_point> deadline) {
    return exchange_request(connection, std::move(request), resource, &consumer, deadline);
}

std::string without_final_period(const std::string& text) {
    if (!text.empty() && text.back() == '.') {
        return text.substr(0, text.size() - 1);
    }
    return text;
}
