#include "job-check.h"

#include <cstdio>
#include <iostream>
#include <utility>

#include "attribute-text.h"
#include "job-operations.h"
#include "marking-request.h"
#include "messages.h"
#include "operator-input.h"
#include "vocabulary.h"

namespace {

// The first check the job fails, as its untranslated message, or null when it passes all three.
const char* refusal(const JobAttributeMap& snapshot) {
    const std::string* state = snapshot.find(attr::JOB_STATE);
    if (state == nullptr || *state != "4") {
        // TRANSLATORS: the job refusals are printed followed by a full stop. "Held": the job
        // waits on the server until an operator releases or marks it.
        return N_("Job state is not Held");
    }
    const std::string* label = snapshot.find(attr::MAC_JOB_MAC);
    if (label == nullptr || *label == "0:0") {
        // TRANSLATORS: the job's MAC (mandatory access control) label is the zero label, so
        // there is nothing to mark.
        return N_("Zero Job MAC, doesn't need markering");
    }
    if (is_marked(snapshot)) {
        return N_("Job is already marked");
    }
    return nullptr;
}

// The answer to one question, as it is to be stored; none, after one message, when there is no
// answer or it cannot be stored as typed. What was typed is stored and marked for good, so
// nothing short of what the operator typed may take its place.
std::optional<std::string> ask_answer(const std::string& prompt, int job_id) {
    std::optional<OperatorLine> line = ask_line(prompt);
    std::optional<std::string> answer;
    if (line) {
        answer = line->text;
    }
    if (!answer) {
        std::fprintf(stderr, _("Input ended before the answer; job %d is left unmarked.\n"),
                     job_id);
    } else if (answer->find('\0') != std::string::npos) {
        // The request would carry the text only up to the NUL: the answer cut short.
        std::fprintf(stderr,
                     _("The answer holds a NUL byte and cannot be stored as typed; job %d is "
                       "left unmarked.\n"),
                     job_id);
        answer.reset();
    } else if (line->held_control_character || holds_control_character(*answer)) {
        // An editing key that reached the line as bytes (from a pipe, or pasted), or any other
        // control, also one the terminal's editor kept out of the text: stored, it would be a
        // value nobody typed, and shown, a '?'.
        std::fprintf(stderr,
                     _("The answer holds a control character and cannot be stored as typed; "
                       "job %d is left unmarked.\n"),
                     job_id);
        answer.reset();
    }
    return answer;
}

// A job without a copy count gets one copy, one without a name the name the operator types.
// False when the name cannot be had: then nothing is to be stored.
bool add_missing_standard_attributes(int job_id, const JobAttributeMap& snapshot,
                                     JobAttributeMap& change_set) {
    if (!snapshot.contains(attr::COPIES)) {
        change_set.set(attr::COPIES, "1");
    }
    if (!snapshot.contains(attr::JOB_NAME)) {
        std::cout << _("Attribute with name 'job-name' not defined.") << '\n';
        // TRANSLATORS: a prompt, followed by a blank, the job's number and ": ".
        std::string prompt =
            std::string(_("Enter name for job with ID")) + " " + std::to_string(job_id);
        std::optional<std::string> name = ask_answer(prompt, job_id);
        if (!name) {
            return false;
        }
        change_set.set(attr::JOB_NAME, *name);
    }
    return true;
}

}  // namespace

std::optional<OperatorLine> ask_line(const std::string& prompt) {
    return read_operator_line(prompt + ": ");
}

bool ask_mac_attributes(JobAttributeMap& change_set, int job_id) {
    const std::pair<const char*, const char*> questions[] = {
        // TRANSLATORS: the four prompts for the MAC accounting details; each is followed by ": ".
        {attr::MAC_INV_NUM, N_("Enter MAC inventory number")},
        {attr::MAC_OWNER_PHONE, N_("Enter job owner phone")},
        {attr::MAC_WORKPLACE_ID, N_("Enter workplace ID")},
        {attr::MAC_DISTRIBUTION, N_("Enter distribution list, addresses separated by '^'")},
    };
    for (const auto& [name, prompt] : questions) {
        std::optional<std::string> answer = ask_answer(_(prompt), job_id);
        if (!answer) {
            return false;
        }
        change_set.set(name, *answer);
    }
    return true;
}

bool check_and_enter_job(const ConsoleContext& console, int job_id, MarkingRecord& record) {
    ServerConnection* connection = console.connection;
    if (connection == nullptr) {
        return false;
    }
    JobAttributeMap snapshot;
    if (fetch_job_attributes(connection, OP_GET_JOB_ATTRIBUTES, job_id, snapshot) != 0) {
        return false;
    }
    if (const char* message = refusal(snapshot)) {
        std::fprintf(stderr, "%s.\n", _(message));
        return false;
    }

    // Standard attributes first, and only when something was missing. The typed values go as
    // whole attributes: a name with blanks, quotes or "=" in it must not turn into several.
    JobAttributeMap change_set;
    if (!add_missing_standard_attributes(job_id, snapshot, change_set) ||
        !set_job_attributes(connection, OP_SET_JOB_ATTRIBUTES, job_id, change_set)) {
        return false;
    }

    // Then the operator's accounting details, by the vendor operation that stores "mac-" ones;
    // all four answers or none.
    change_set.clear();
    if (!ask_mac_attributes(change_set, job_id) ||
        !set_job_attributes(connection, OP_SET_JOB_MAC_ATTRIBUTES, job_id, change_set)) {
        return false;
    }
    record.label = *snapshot.find(attr::MAC_JOB_MAC);  // present: the label check passed
    record.inventory = *change_set.find(attr::MAC_INV_NUM);
    record.workplace = *change_set.find(attr::MAC_WORKPLACE_ID);
    return true;
}
