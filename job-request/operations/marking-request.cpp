#include "marking-request.h"

#include <syslog.h>

#include <cstdio>
#include <string>

#include "job-operations.h"
#include "messages.h"
#include "request-exchange.h"
#include "vocabulary.h"

namespace {

// After a lost answer: the one question whether the job is marked now, and the line that says
// what the answer to it was. Marking twice, or reporting a marking that failed when it was
// done, is what an operator would do with a guess.
MarkingOutcome settle_lost_answer(ServerConnection* connection, int job_id,
                                  const std::string& lost) {
    std::string what_happened = without_final_period(lost);
    RequestResult question = send_and_judge(
        connection, new_job_request(OP_GET_JOB_ATTRIBUTES, job_id, false), RESOURCE_ROOT);
    if (question.outcome != RequestOutcome::success) {
        std::fprintf(stderr,
                     // TRANSLATORS: the first %s says what happened to the answer to the
                     // marking request, the second what happened to the question that followed
                     // it (untranslated when they come from the server or the print library).
                     _("The answer to the marking request was lost (%s), and asking whether job "
                       "%d is marked failed too (%s).\n"),
                     what_happened.c_str(), job_id, without_final_period(question.error).c_str());
        return MarkingOutcome::lost_unknown;
    }
    JobAttributeMap job_attributes;
    store_job_attributes(question.answer.get(), job_attributes);
    if (is_marked(job_attributes)) {
        std::fprintf(stderr,
                     // TRANSLATORS: %s says what happened to the answer to the marking
                     // request; the server did mark the job, so the run goes on as after a
                     // successful marking.
                     _("The answer to the marking request was lost (%s), but the server shows "
                       "job %d marked.\n"),
                     what_happened.c_str(), job_id);
        return MarkingOutcome::lost_then_marked;
    }
    std::fprintf(stderr,
                 // TRANSLATORS: %s says what happened to the answer to the marking request.
                 _("The answer to the marking request was lost (%s), and the server shows job "
                   "%d not marked.\n"),
                 what_happened.c_str(), job_id);
    return MarkingOutcome::lost_not_marked;
}

// What became of the request, settling a lost answer; the failures print their line.
MarkingOutcome outcome_of(ServerConnection* connection, int job_id, const RequestResult& result) {
    switch (result.outcome) {
        case RequestOutcome::success:
            return MarkingOutcome::marked;
        case RequestOutcome::answer_lost:
            return settle_lost_answer(connection, job_id, result.error);
        case RequestOutcome::error_status:
            report_request_failure(result);
            return MarkingOutcome::refused;
        case RequestOutcome::no_answer:
            break;
    }
    report_request_failure(result);
    return MarkingOutcome::not_delivered;
}

}  // namespace

bool is_marked(const JobAttributeMap& job_attributes) {
    return job_attributes.contains(attr::MAC_JOB_DERIVE);
}

bool send_marking_request(ServerConnection* connection, int job_id, const MarkingRecord& record) {
    // Marking request: the envelope only; the server derives the labelled copies. It is sent
    // whatever the authentication preparation says; a refusal shows in the answer's status.
    IppHolder request = new_job_request(OP_RODE_RIR, job_id, true);
    if (connection != nullptr) {
        cupsDoAuthentication(connection->http(), "POST", RESOURCE_JOBS);
    }
    // On record before the request leaves: the act stays there even when the process ends on
    // the way, and the second line says what became of it.
    write_marking_record(record.program, LOG_NOTICE,
                         mark_request_line(job_id, witness_of_this_process(), record));
    RequestResult result = send_and_judge(connection, std::move(request), RESOURCE_JOBS);
    MarkingOutcome outcome = outcome_of(connection, job_id, result);
    write_marking_record(record.program, record_priority(outcome),
                         mark_result_line(job_id, outcome, result.status));
    return outcome == MarkingOutcome::marked || outcome == MarkingOutcome::lost_then_marked;
}
