#include "marking-flow.h"

#include <libintl.h>

#include <cstdio>
#include <iostream>

#include "job-operations.h"
#include "marking-request.h"
#include "messages.h"
#include "operator-input.h"
#include "printable-text.h"
#include "vocabulary.h"

ConnectionHolder open_console_connection() {
    // No overrides: the library's default server, port and encryption.
    ConnectionHolder connection(connect_to_server(ConnectionSettings{}));
    if (!connection) {
        // TRANSLATORS: followed by a colon and the print library's (untranslated) reason.
        std::fprintf(stderr, "%s:%s\n", _("Unable to connect to server"),
                     printable_text(cupsLastErrorString()).c_str());
    }
    return connection;
}

namespace {

enum class JobIdLine { blank, id, not_an_id };

// What one line of the answer says: nothing but blanks (spaces and tabs), a job id (one run of
// digits with nothing but blanks around it), or anything else: a sign, a letter, a second
// number, a control character, a number past the largest id. A stray key must never choose
// some other job, so nothing of the line is passed over but blanks.
JobIdLine read_job_id(const OperatorLine& line, int& job_id) {
    if (line.held_control_character) {
        return JobIdLine::not_an_id;
    }
    const std::string& text = line.text;
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return JobIdLine::blank;
    }
    const std::string digits = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    // The id rule reads a C string: a NUL would end the digits early.
    std::optional<std::int32_t> id =
        digits.find('\0') == std::string::npos ? job_id_from_text(digits.c_str()) : std::nullopt;
    if (!id) {
        return JobIdLine::not_an_id;
    }
    job_id = *id;
    return JobIdLine::id;
}

}  // namespace

std::optional<int> ask_job_id() {
    // TRANSLATORS: a prompt; ": " follows, then the operator types a job number.
    std::string prompt = std::string(_("Choose job ID to mark")) + ": ";
    while (true) {
        std::optional<OperatorLine> line = read_operator_line(prompt);
        if (!line) {
            std::fprintf(stderr, "%s\n", _("Input ended before a job ID; no job is marked."));
            return std::nullopt;
        }
        // Empty lines before the number are passed over, without a new prompt.
        prompt.clear();
        int job_id = 0;
        switch (read_job_id(*line, job_id)) {
            case JobIdLine::blank:
                continue;
            case JobIdLine::id:
                return job_id;
            case JobIdLine::not_an_id:
                // TRANSLATORS: the answer to "Choose job ID to mark" was not a job number.
                std::fprintf(stderr, "%s\n",
                             _("The job ID must be a number from 0 to 2147483647; no job is "
                               "marked."));
                return std::nullopt;
        }
    }
}

bool mark_job(const ConsoleContext& console, int job_id, MarkingRecord record) {
    if (console.connection == nullptr) {
        return false;
    }
    // TRANSLATORS: "Markering Job" means "marking job"; the line reads "Markering Job 1042
    // wait...": the job's number and then "wait..." follow, each after a blank.
    std::cout << _("Markering Job") << ' ' << job_id
              << ' '
              // TRANSLATORS: ends the line "Markering Job 1042 wait...", after the job's number.
              << _("wait...") << std::endl;
    // A lost answer is settled there by asking whether the job is marked now.
    record.program = CONSOLE_PROGRAM;
    return send_marking_request(console.connection, job_id, record);
}

void collect_derived_jobs(const ConsoleContext& console, int job_id, std::vector<int>& derived_ids,
                          std::optional<RequestClock::time_point> deadline) {
    collect_derived_jobs(console.connection, job_id, derived_ids, deadline);
}

std::vector<int> wait_for_derived_jobs(const ConsoleContext& console, int job_id, PollPause pause,
                                       std::chrono::milliseconds longest_wait) {
    return wait_for_derived_jobs(console.connection, job_id, pause, longest_wait);
}

void report_derived_jobs(const ConsoleContext& console, int job_id, PollPause pause) {
    // TRANSLATORS: printed while the console waits for the jobs the server derives from the
    // marked one.
    std::cout << _("Derived Jobs:") << std::endl;
    std::vector<int> derived_ids = wait_for_derived_jobs(console, job_id, pause);
    // TRANSLATORS: followed on the same line by the numbers of the derived jobs, blank-separated.
    std::cout << _("Derived Job ID's:");
    for (int id : derived_ids) {
        std::cout << ' ' << id;
    }
    std::cout << '\n';
}
