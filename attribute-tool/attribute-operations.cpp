#include "attribute-operations.h"

#include <algorithm>
#include <cstdio>

#include "attribute-text.h"
#include "command-line.h"
#include "derived-jobs.h"
#include "job-operations.h"
#include "marking-request.h"
#include "messages.h"
#include "vocabulary.h"

void print_job_attributes(ipp_t* answer, const std::vector<std::string>& names) {
    for (ipp_attribute_t* attribute = ippFirstAttribute(answer); attribute != nullptr;
         attribute = ippNextAttribute(answer)) {
        const char* name = ippGetName(attribute);
        if (ippGetGroupTag(attribute) != IPP_TAG_JOB || name == nullptr) {
            continue;
        }
        if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            continue;
        }
        RenderedText text = attribute_value_text(attribute);
        if (!text) {  // no text form for its value tag (or no memory for the copy)
            continue;
        }
        std::printf("%s=%s\n", printable_text(name).c_str(), printable_text(text.get()).c_str());
    }
}

int query_attributes(ServerConnection* connection, std::int32_t job_id,
                     const std::vector<std::string>& names) {
    // job-uri only, no requested-attributes: the server sends its default set and the names
    // are picked out here.
    IppHolder answer = answer_or_report_failure(
        connection, new_job_request(OP_GET_JOB_ATTRIBUTES, job_id, false), RESOURCE_ROOT);
    if (!answer) {
        return -1;
    }
    print_job_attributes(answer.get(), names);
    return 0;
}

int set_attributes(ServerConnection* connection, std::int32_t job_id, ipp_op_t operation,
                   const std::vector<std::string>& arguments, const char* prefix) {
    std::vector<std::string> selected;
    for (const std::string& argument : arguments) {
        if (prefix == nullptr || has_prefix(argument, prefix)) {
            selected.push_back(argument);
        }
    }
    // Each argument is one option string: the library's parser may find several pairs in it.
    return set_job_attributes(connection, operation, job_id, selected) ? 0 : -1;
}

int send_mark(ServerConnection* connection, std::int32_t job_id, MarkingRecord record) {
    record.program = VESKER_PROGRAM;
    // A lost answer is settled there by asking whether the job is marked now.
    return send_marking_request(connection, job_id, record) ? 0 : -1;
}

MarkingRecord record_of_stored_arguments(const std::vector<std::string>& arguments) {
    // The pairs as set_attributes sent them: the "mac-" arguments whole, parsed as the
    // library parses them.
    OptionList stored;
    for (const std::string& argument : arguments) {
        if (has_prefix(argument, MAC_PREFIX)) {
            stored.parse(argument.c_str());
        }
    }
    MarkingRecord record;
    if (const char* inventory =
            cupsGetOption(attr::MAC_INV_NUM, stored.count(), stored.options())) {
        record.inventory = inventory;
    }
    if (const char* workplace =
            cupsGetOption(attr::MAC_WORKPLACE_ID, stored.count(), stored.options())) {
        record.workplace = workplace;
    }
    return record;
}

int wait_for_derived_job_ids(ServerConnection* connection, std::int32_t job_id, PollPause pause,
                             std::chrono::milliseconds longest_wait) {
    // A failed poll is told as vesker's other requests are, so that a script's log says which
    // tool failed at which step: "Error while requesting: ...", "Can not do request: ...".
    FailureReport report = [](const RequestResult& result) { report_request_failure(result); };
    std::vector<int> derived_ids =
        wait_for_derived_jobs(connection, job_id, pause, longest_wait, report);
    for (int id : derived_ids) {
        // Named like the attribute lines of a query, so that scripts read both alike.
        std::printf("derived-job-id=%d\n", id);
    }
    if (derived_ids.size() < 2) {
        // TRANSLATORS: %d is the number of the marked job.
        std::fprintf(stderr, _("Job %d got fewer than two derived jobs within the wait.\n"),
                     static_cast<int>(job_id));
        return -1;
    }
    return 0;
}
