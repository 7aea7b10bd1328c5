#include "job-check.h"

#include <cstdio>
#include <iostream>

#include "console-state.h"
#include "job-operations.h"
#include "messages.h"
#include "vocabulary.h"

namespace {

// The first check the job fails, as its untranslated message, or null when it passes all three.
const char* refusal(const JobAttributeMap& snapshot) {
    const std::string* state = snapshot.find(console::JOB_STATE);
    if (state == nullptr || *state != "4") {
        // TRANSLATORS: the job refusals are printed followed by a full stop. "Held": the job
        // waits on the server until an operator releases or marks it.
        return N_("Job state is not Held");
    }
    const std::string* label = snapshot.find(console::MAC_JOB_MAC);
    if (label == nullptr || *label == "0:0") {
        // TRANSLATORS: the job's MAC (mandatory access control) label is the zero label, so
        // there is nothing to mark.
        return N_("Zero Job MAC, doesn't need markering");
    }
    if (snapshot.contains(console::MAC_JOB_DERIVE)) {
        return N_("Job is already marked");
    }
    return nullptr;
}

// A job without a copy count gets one copy, one without a name the name the operator types.
JobAttributeMap missing_standard_attributes(int job_id, const JobAttributeMap& snapshot) {
    JobAttributeMap change_set;
    if (!snapshot.contains(console::COPIES)) {
        change_set.set(console::COPIES, "1");
    }
    if (!snapshot.contains(console::JOB_NAME)) {
        std::cout << _("Attribute with name 'job-name' not defined.") << '\n';
        // TRANSLATORS: a prompt, followed by a blank, the job's number and ": ".
        std::string prompt =
            std::string(_("Enter name for job with ID")) + " " + std::to_string(job_id);
        change_set.set(console::JOB_NAME, ask_line(prompt));
    }
    return change_set;
}

}  // namespace

std::string ask_line(const std::string& prompt) {
    // std::cin is tied to std::cout, so the prompt is flushed before the read. The whole line is
    // taken: an answer is stored as typed, however long, and never leaks into the next question.
    std::cout << prompt << ": ";
    std::string answer;
    std::getline(std::cin, answer);
    return answer;
}

void ask_mac_attributes(JobAttributeMap& change_set) {
    // TRANSLATORS: the first of the four prompts for the MAC accounting details; each of them
    // is followed by ": ".
    change_set.set(console::MAC_INV_NUM, ask_line(_("Enter MAC inventory number")));
    change_set.set(console::MAC_OWNER_PHONE, ask_line(_("Enter job owner phone")));
    change_set.set(console::MAC_WORKPLACE_ID, ask_line(_("Enter workplace ID")));
    change_set.set(console::MAC_DISTRIBUTION,
                   ask_line(_("Enter distribution list, addresses separated by '^'")));
}

bool check_and_enter_job(int job_id) {
    http_t* connection = console::connection.get();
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
    JobAttributeMap change_set = missing_standard_attributes(job_id, snapshot);
    if (!set_job_attributes(connection, OP_SET_JOB_ATTRIBUTES, job_id, change_set)) {
        return false;
    }

    // Then the operator's accounting details, by the vendor operation that stores "mac-" ones.
    change_set.clear();
    ask_mac_attributes(change_set);
    return set_job_attributes(connection, OP_SET_JOB_MAC_ATTRIBUTES, job_id, change_set);
}
