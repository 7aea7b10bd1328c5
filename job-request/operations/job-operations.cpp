#include "job-operations.h"

#include <cstdio>
#include <cstring>

#include "attribute-text.h"
#include "messages.h"
#include "option-text.h"
#include "request-exchange.h"
#include "vocabulary.h"

std::optional<std::int32_t> job_id_from_text(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    std::int32_t job_id = 0;
    for (const char* digit = text; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') {
            return std::nullopt;
        }
        int value = *digit - '0';
        if (job_id > (INT32_MAX - value) / 10) {
            return std::nullopt;
        }
        job_id = job_id * 10 + value;
    }
    return job_id;
}

std::string job_uri(int job_id) {
    char uri[1024];
    std::snprintf(uri, sizeof uri, "ipp://localhost/jobs/%d", job_id);
    return uri;
}

IppHolder new_job_request(ipp_op_t operation, int job_id, bool with_user_name) {
    IppHolder request(ippNewRequest(operation));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, attr::JOB_URI, nullptr,
                 job_uri(job_id).c_str());
    if (with_user_name) {
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, attr::REQUESTING_USER_NAME,
                     nullptr, cupsUser());
    }
    return request;
}

void report_request_failure(const RequestResult& result, NoAnswerMessage no_answer_message) {
    if (result.outcome == RequestOutcome::error_status) {
        // TRANSLATORS: %s is the server's own text for its refusal, or the name of its
        // status code, as the server gives it (untranslated).
        std::fprintf(stderr, _("Error while requesting: %s.\n"),
                     without_final_period(result.error).c_str());
        return;
    }
    if (no_answer_message == NoAnswerMessage::error_on_own_line) {
        // TRANSLATORS: what happened to the request follows on the next line.
        std::fprintf(stderr, "%s\n%s\n", _("Can not do request:"), result.error.c_str());
    } else {
        // TRANSLATORS: %s says what happened to the request (no answer in time, the connection
        // closed, ...), or is the print library's (untranslated) reason.
        std::fprintf(stderr, _("Can not do request: %s.\n"),
                     without_final_period(result.error).c_str());
    }
}

IppHolder answer_or_report_failure(ServerConnection* connection, IppHolder request,
                                   const char* resource, NoAnswerMessage no_answer_message) {
    RequestResult result = send_and_judge(connection, std::move(request), resource);
    if (result.outcome == RequestOutcome::success) {
        return std::move(result.answer);
    }
    report_request_failure(result, no_answer_message);
    return nullptr;
}

bool succeeded_or_report_failure(ServerConnection* connection, IppHolder request,
                                 const char* resource) {
    return answer_or_report_failure(connection, std::move(request), resource) != nullptr;
}

bool send_job_request(ServerConnection* connection, ipp_op_t operation, int job_id,
                      const char* resource) {
    // Envelope only: the server acts on the job it names. The request is sent whatever the
    // authentication preparation says; a refusal shows in the answer's status.
    IppHolder request = new_job_request(operation, job_id, true);
    if (connection != nullptr) {
        cupsDoAuthentication(connection->http(), "POST", resource);
    }
    return succeeded_or_report_failure(connection, std::move(request), resource);
}

namespace {

// The library's encoder writes job attributes only for the standard operations it knows and
// silently drops them for a vendor code. So the list is encoded while the request still carries
// Set-Job-Attributes, and the request is given its real operation code afterwards.
void encode_as_set_job_attributes(ipp_t* request, ipp_op_t operation, const OptionList& options) {
    ippSetOperation(request, OP_SET_JOB_ATTRIBUTES);
    cupsEncodeOptions(request, options.count(), options.options());
    ippSetOperation(request, operation);
}

bool is_string_tag(ipp_tag_t tag) {
    return tag == IPP_TAG_TEXT || tag == IPP_TAG_NAME || tag == IPP_TAG_KEYWORD ||
           tag == IPP_TAG_URI || tag == IPP_TAG_MIMETYPE;
}

// Adds one attribute holding exactly the value. The encoder is asked only how it types the
// name, by encoding an ordinary text value for it: the value itself never goes through it when
// it is a text, because the encoder would turn "true" into a boolean and "{...}" into a
// collection, and unquote or split what it holds.
void add_value_whole(ipp_t* request, const std::string& name, const std::string& value) {
    OptionList probe_option;
    probe_option.add(name.c_str(), "text");
    IppHolder probe(ippNewRequest(OP_SET_JOB_ATTRIBUTES));
    cupsEncodeOptions(probe.get(), probe_option.count(), probe_option.options());

    ipp_attribute_t* typed = ippFindAttribute(probe.get(), name.c_str(), IPP_TAG_ZERO);
    if (typed != nullptr && !is_string_tag(ippGetValueTag(typed))) {
        // Through the encoder, but never under a vendor code, which it would silently empty.
        OptionList option;
        option.add(name.c_str(), value.c_str());
        encode_as_set_job_attributes(request, ippGetOperation(request), option);
        return;
    }
    ipp_tag_t group = typed != nullptr ? ippGetGroupTag(typed) : IPP_TAG_JOB;
    ipp_tag_t tag = typed != nullptr ? ippGetValueTag(typed) : IPP_TAG_NAME;
    ippAddString(request, group, tag, name.c_str(), nullptr, value.c_str());
}

}  // namespace

bool set_job_attributes(ServerConnection* connection, ipp_op_t operation, int job_id,
                        const std::vector<std::string>& option_texts) {
    // Envelope, then the attributes the texts name; no authentication is prepared.
    IppHolder request = new_job_request(operation, job_id, true);
    OptionList options;
    if (!parse_option_texts(option_texts, options)) {
        return false;
    }
    if (options.count() == 0) {
        return true;
    }
    encode_as_set_job_attributes(request.get(), operation, options);
    return succeeded_or_report_failure(connection, std::move(request), RESOURCE_JOBS);
}

bool set_job_attributes(ServerConnection* connection, ipp_op_t operation, int job_id,
                        const JobAttributeMap& values) {
    if (values.empty()) {
        return true;
    }
    IppHolder request = new_job_request(operation, job_id, true);
    for (const auto& [name, value] : values) {
        add_value_whole(request.get(), name, value);
    }
    return succeeded_or_report_failure(connection, std::move(request), RESOURCE_JOBS);
}

void store_job_attributes(ipp_t* answer, JobAttributeMap& map) {
    for (ipp_attribute_t* attribute = ippFirstAttribute(answer); attribute != nullptr;
         attribute = ippNextAttribute(answer)) {
        if (ippGetGroupTag(attribute) != IPP_TAG_JOB || ippGetName(attribute) == nullptr) {
            continue;
        }
        RenderedText text = attribute_value_text(attribute);
        if (text && text.get()[0] != '\0') {
            map.set(ippGetName(attribute), text.get());
        }
    }
}

int fetch_job_attributes(ServerConnection* connection, ipp_op_t operation, int job_id,
                         JobAttributeMap& map) {
    // job-uri only: the server returns its default set of the job's attributes.
    IppHolder answer =
        answer_or_report_failure(connection, new_job_request(operation, job_id, false),
                                 RESOURCE_ROOT, NoAnswerMessage::error_on_own_line);
    if (!answer) {
        return -1;
    }
    store_job_attributes(answer.get(), map);
    return 0;
}
