#include "marking-flow.h"

#include <libintl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>

#include "job-list-query.h"
#include "job-operations.h"
#include "marking-request.h"
#include "messages.h"
#include "operator-input.h"
#include "vocabulary.h"

void pause_one_second() {
    sleep(1);
}

ConnectionHolder open_console_connection() {
    // No overrides: the library's default server, port and encryption.
    ConnectionHolder connection(connect_to_server(ConnectionSettings{}));
    if (!connection) {
        // TRANSLATORS: followed by a colon and the print library's (untranslated) reason.
        std::fprintf(stderr, "%s:%s\n", _("Unable to connect to server"), cupsLastErrorString());
    }
    return connection;
}

namespace {

enum class JobIdLine { blank, id, not_an_id };

// What one line of the answer says: nothing but blanks, a job id (digits after the blanks; the
// rest of the line does not count), or anything else, a sign or a number past the largest id
// included: a typo must never choose some other job.
JobIdLine read_job_id(const std::string& line, int& job_id) {
    std::size_t at = line.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string::npos) {
        return JobIdLine::blank;
    }
    if (line[at] < '0' || line[at] > '9') {
        return JobIdLine::not_an_id;
    }
    job_id = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
        int digit = line[at] - '0';
        if (job_id > (std::numeric_limits<int>::max() - digit) / 10) {
            return JobIdLine::not_an_id;
        }
        job_id = job_id * 10 + digit;
    }
    return JobIdLine::id;
}

}  // namespace

std::optional<int> ask_job_id() {
    // TRANSLATORS: a prompt; ": " follows, then the operator types a job number.
    std::string prompt = std::string(_("Choose job ID to mark")) + ": ";
    while (true) {
        std::optional<std::string> line = read_operator_line(prompt);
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

bool mark_job(const ConsoleContext& console, int job_id) {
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
    return send_marking_request(console.connection, job_id);
}

namespace {

// The walk of one poll: every job whose integer mac-job-origin is the marked id joins the list.
class DerivedJobFinder {
  public:
    DerivedJobFinder(int job_id, std::vector<int>& derived_ids)
        : job_id_(job_id), derived_ids_(derived_ids) {}

    void take(ipp_attribute_t* attribute) { walker_.take(attribute); }
    void finish() { walker_.finish(); }
    void walk(ipp_t* answer) { walker_.walk(answer); }

  private:
    void read(ipp_attribute_t* attribute) {
        const char* name = ippGetName(attribute);
        if (name == nullptr || ippGetValueTag(attribute) != IPP_TAG_INTEGER) {
            return;
        }
        if (std::strcmp(name, attr::JOB_ID) == 0) {
            id_ = ippGetInteger(attribute, 0);
        } else if (std::strcmp(name, attr::MAC_JOB_ORIGIN) == 0) {
            origin_ = ippGetInteger(attribute, 0);
        }
    }

    // The server may send the origin before the id: the job is judged once it is all read.
    void end_job() {
        bool derived = origin_ > 0 && origin_ == job_id_ && id_ != 0;
        if (derived &&
            std::find(derived_ids_.begin(), derived_ids_.end(), id_) == derived_ids_.end()) {
            derived_ids_.push_back(id_);
        }
    }

    int job_id_;
    std::vector<int>& derived_ids_;
    int id_ = 0;
    int origin_ = 0;
    JobGroupWalker walker_{{[this] { id_ = origin_ = 0; },
                            [this](ipp_attribute_t* attribute) { read(attribute); },
                            [this] { end_job(); }}};
};

}  // namespace

void add_derived_jobs(ipp_t* answer, int job_id, std::vector<int>& derived_ids) {
    DerivedJobFinder(job_id, derived_ids).walk(answer);
}

void collect_derived_jobs(const ConsoleContext& console, int job_id, std::vector<int>& derived_ids,
                          std::optional<RequestClock::time_point> deadline) {
    // Walked as it arrives, as the listing is; what a poll cut short found is dropped.
    std::vector<int> found = derived_ids;
    DerivedJobFinder finder(job_id, found);
    if (fetch_job_list(
            console, {attr::JOB_ID, attr::MAC_JOB_ORIGIN},
            [&finder](ipp_attribute_t* attribute) { finder.take(attribute); }, deadline)) {
        finder.finish();
        derived_ids = std::move(found);
    }
}

std::vector<int> wait_for_derived_jobs(const ConsoleContext& console, int job_id, PollPause pause,
                                       std::chrono::milliseconds longest_wait) {
    // The server creates the derived jobs some time after the marking request: two of them end
    // the wait, a single one does not. Whatever the server does, the wait ends at its deadline:
    // each poll has only what is left of it.
    auto deadline = RequestClock::now() + longest_wait;
    std::vector<int> derived_ids;
    for (int poll = 0; poll < DERIVED_JOB_POLLS; ++poll) {
        pause();
        if (RequestClock::now() >= deadline) {
            break;
        }
        collect_derived_jobs(console, job_id, derived_ids, deadline);
        if (derived_ids.size() > 1) {
            break;
        }
    }
    return derived_ids;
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
