#include "command-dispatch.h"

#include "attribute-operations.h"
#include "command-line.h"
#include "option-text.h"
#include "vocabulary.h"

namespace {

// The mark, then with -w the wait for its derived jobs: only a job the server marked (a lost
// answer settled as marked included) has any to wait for.
int mark_then_wait(ServerConnection* connection, const RunSettings& settings, PollPause pause,
                   const MarkingRecord& record = {}) {
    if (send_mark(connection, settings.job_id, record) != 0) {
        return 1;
    }
    if (settings.wait && wait_for_derived_job_ids(connection, settings.job_id, pause) != 0) {
        return 1;
    }
    return 0;
}

// Set-Job-Attributes carries every argument, "mac-" ones included, when any is a standard
// attribute; the "mac-" arguments then also go out by the vendor operation, which the server
// needs to accept them. A failed request stops neither the next one nor the mark.
int set_then_mark(ServerConnection* connection, const RunSettings& settings,
                  const std::vector<std::string>& arguments, PollPause pause) {
    // Every argument is checked before anything is sent: a value that cannot be stored as
    // typed makes the whole command line wrong, its other requests and the mark included.
    OptionList checked;
    if (!parse_option_texts(arguments, checked)) {
        return 1;
    }
    int status = 0;
    int kinds = classify_arguments(arguments);
    if (kinds & ARGS_PLAIN) {
        if (set_attributes(connection, settings.job_id, OP_SET_JOB_ATTRIBUTES, arguments,
                           nullptr) != 0) {
            status = 1;
        }
    }
    // The record of the mark names the accounting details only when the server took them.
    MarkingRecord record;
    if (kinds & ARGS_MAC) {
        if (set_attributes(connection, settings.job_id, OP_SET_JOB_MAC_ATTRIBUTES, arguments,
                           MAC_PREFIX) != 0) {
            status = 1;
        } else {
            record = record_of_stored_arguments(arguments);
        }
    }
    if (settings.mark && mark_then_wait(connection, settings, pause, record) != 0) {
        status = 1;
    }
    return status;
}

}  // namespace

int dispatch_operations(ServerConnection* connection, const RunSettings& settings,
                        const std::vector<std::string>& attribute_arguments, PollPause pause) {
    if (settings.mode == Mode::set) {
        return set_then_mark(connection, settings, attribute_arguments, pause);
    }
    // In query mode the mark replaces the query; the names are then not used.
    if (settings.mark) {
        return mark_then_wait(connection, settings, pause);
    }
    return query_attributes(connection, settings.job_id, attribute_arguments) == 0 ? 0 : 1;
}
