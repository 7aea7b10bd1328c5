// quillan-bin: the operator marks one held, labelled print job per run.
#include <iostream>

#include "connection.h"
#include "console-arguments.h"
#include "console-state.h"
#include "held-job-listing.h"
#include "job-check.h"
#include "marking-flow.h"
#include "messages.h"
#include "standard-descriptors.h"

int main(int argc, char** argv) {
    // Before anything opens a descriptor: no server may ever stand in for the operator.
    if (!keep_standard_descriptors_open()) {
        return 1;  // no safe place to read the answers from, nor a sure one to say so
    }
    set_up_messages(CONSOLE_TEXT_DOMAIN);
    if (print_help_or_version(argc, argv)) {
        return 0;
    }
    ConnectionHolder connection = open_console_connection();
    if (!connection) {
        return 1;
    }
    const ConsoleContext console{connection.get()};
    list_held_jobs(console);
    std::optional<int> job_id = ask_job_id();
    if (!job_id) {
        return 255;  // no job chosen: no request about any job is sent
    }
    std::cout << _("Setting Job MAC attributes...") << '\n';
    MarkingRecord record;
    bool run_result = check_and_enter_job(console, *job_id, record);
    if (run_result) {
        run_result = mark_job(console, *job_id, record);
    }
    if (run_result) {
        report_derived_jobs(console, *job_id);
    }
    connection.reset();
    return run_result ? 0 : 255;
}
