/*
 * Builds a Get-Jobs request that asks only for the given attributes and sends it through
 * send_and_judge, either whole or streamed to a consumer, reporting a failed outcome through the
 * given report. JobGroupWalker turns the flat run of answer attributes into jobs: begin on a job's
 * first attribute, attribute for each of its attributes, end when the group is left.
 */
#include "job-list-query.h"

#include <cups/cups.h>

#include <cstdio>

#include "job-operations.h"
#include "request-exchange.h"
#include "vocabulary.h"

namespace {

// Get-Jobs: the whole server's jobs, with only the attributes the caller reads.
IppHolder job_list_request(const std::vector<const char*>& requested_names) {
    IppHolder request(ippNewRequest(OP_GET_JOBS));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, attr::PRINTER_URI, nullptr,
                 GET_JOBS_PRINTER_URI);
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, attr::REQUESTED_ATTRIBUTES,
                  static_cast<int>(requested_names.size()), nullptr, requested_names.data());
    return request;
}

// The answer, or null after the failure was reported.
IppHolder judged(RequestResult result, FailureReport report) {
    // The report runs only for an outcome other than success; the answer is moved out either way.
    if (result.outcome != RequestOutcome::success) {
        report(result);
    }
    return std::move(result.answer);
}

}  // namespace

void print_failure_text(const RequestResult& result) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
}

IppHolder fetch_job_list(ServerConnection* connection,
                         const std::vector<const char*>& requested_names,
                         std::optional<RequestClock::time_point> deadline, FailureReport report) {
    // Without a connection nothing is sent and nothing is reported.
    if (connection == nullptr) {
        return nullptr;
    }
    return judged(
        send_and_judge(connection, job_list_request(requested_names), RESOURCE_ROOT, deadline),
        report);
}

bool fetch_job_list(ServerConnection* connection, const std::vector<const char*>& requested_names,
                    const AttributeConsumer& consumer,
                    std::optional<RequestClock::time_point> deadline, FailureReport report) {
    if (connection == nullptr) {
        return false;
    }
    // The streamed form is judged by whether a non-null answer came back from judged.
    return judged(send_and_judge(connection, job_list_request(requested_names), RESOURCE_ROOT,
                                 consumer, deadline),
                  report) != nullptr;
}

// Any attribute outside the job group, such as the leading operation attributes or the separator
// between two jobs, closes the open job, so the next job attribute begins a new one.
void JobGroupWalker::take(ipp_attribute_t* attribute) {
    if (ippGetGroupTag(attribute) != IPP_TAG_JOB) {
        finish();
        return;
    }
    if (!in_job_) {
        in_job_ = true;
        steps_.begin();
    }
    steps_.attribute(attribute);
}

// With no job open this does nothing, so end runs once per job.
void JobGroupWalker::finish() {
    if (in_job_) {
        in_job_ = false;
        steps_.end();
    }
}

void JobGroupWalker::walk(ipp_t* answer) {
    for (ipp_attribute_t* attribute = ippFirstAttribute(answer); attribute != nullptr;
         attribute = ippNextAttribute(answer)) {
        take(attribute);
    }
    // Closes the last job, which no later attribute would end.
    finish();
}
