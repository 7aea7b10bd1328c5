#include "request-texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "request-limits.h"

namespace {

int seconds_rounded_up(RequestClock::duration duration) {
    auto seconds = std::chrono::ceil<std::chrono::seconds>(duration).count();
    return static_cast<int>(std::max<long long>(seconds, 1));
}

// A message text with its numbers filled in.
std::string formatted(const char* format, int number, int second_number = 0) {
    char line[512];
    std::snprintf(line, sizeof line, format, number, second_number);
    return line;
}

std::string silence_text(const Exchange& exchange) {
    int seconds = seconds_rounded_up(exchange.connection.bounds().silence);
    return formatted(ngettext("The server sent nothing for %d second",
                              "The server sent nothing for %d seconds", seconds),
                     seconds);
}

}  // namespace

std::string http_status_text(int status) {
    return formatted(_("The server answered with HTTP status %d"), status);
}

std::string deadline_text(const Exchange& exchange) {
    return formatted(ngettext("No whole answer within %d second",
                              "No whole answer within %d seconds", exchange.whole_seconds),
                     exchange.whole_seconds);
}

std::string failure_text(const Exchange& exchange, const std::string& otherwise) {
    if (exchange.deadline_passed()) {
        return deadline_text(exchange);
    }
    if (exchange.connection.wait_end() == WaitEnd::silence) {
        return silence_text(exchange);
    }
    return otherwise;
}

std::string connection_error_text(const Exchange& exchange) {
    int error = httpError(exchange.http());
    if (error == EPIPE || error == ECONNRESET) {
        return failure_text(exchange, _("The server closed the connection"));
    }
    if (error == 0 || error == EINVAL) {
        return failure_text(exchange, _("The answer is malformed"));
    }
    return failure_text(exchange, std::strerror(error));
}

std::string scan_text(const AnswerScan& scan) {
    switch (scan.verdict()) {
        case ScanVerdict::unknown_version:
            // A first byte that is no plausible version says the body is not IPP at all.
            if (scan.major_version() == 0 || scan.major_version() > 9) {
                break;
            }
            // TRANSLATORS: %d.%d is the version number the server's answer gave, e.g. 9.0.
            return formatted(_("The answer is in an unknown IPP version %d.%d"),
                             scan.major_version(), scan.minor_version());
        case ScanVerdict::other_request:
            return _("The answer belongs to another request");
        case ScanVerdict::too_deep:
            return formatted(_("The answer nests collections more than %d levels deep"),
                             MAX_COLLECTION_DEPTH);
        case ScanVerdict::too_large:
            // TRANSLATORS: MiB: mebibytes (1024 x 1024 bytes).
            return formatted(_("The answer is larger than %d MiB"),
                             static_cast<int>(MAX_WHOLE_ANSWER_BYTES / (1024 * 1024)));
        case ScanVerdict::attribute_too_large:
            // TRANSLATORS: MiB: mebibytes (1024 x 1024 bytes).
            return formatted(_("An attribute of the answer is larger than %d MiB"),
                             static_cast<int>(MAX_STREAMED_ATTRIBUTE_BYTES / (1024 * 1024)));
        case ScanVerdict::unreadable:  // not every reader would read it alike
        case ScanVerdict::fine:
            break;
    }
    return _("The answer is malformed");
}

std::string status_text(ipp_t* answer) {
    ipp_attribute_t* message = ippFindAttribute(answer, "status-message", IPP_TAG_TEXT);
    const char* text = message != nullptr ? ippGetString(message, 0, nullptr) : nullptr;
    return text != nullptr ? text : ippErrorString(ippGetStatusCode(answer));
}

std::string value_too_long_text(const char* name) {
    char line[1024];
    // TRANSLATORS: %s is the attribute's name (e.g. job-name), %d the most bytes a value may
    // have.
    std::snprintf(line, sizeof line, _("The value of %s is longer than %d bytes"), name,
                  static_cast<int>(MAX_REQUEST_VALUE_BYTES));
    return line;
}

std::string name_too_long_text(size_t most) {
    // TRANSLATORS: %d is the most bytes the name of an attribute may have.
    return formatted(_("An attribute name is longer than %d bytes"), static_cast<int>(most));
}
