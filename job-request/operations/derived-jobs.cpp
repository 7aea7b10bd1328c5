#include "derived-jobs.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "job-list-query.h"
#include "vocabulary.h"

void pause_one_second() {
    sleep(1);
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

void collect_derived_jobs(ServerConnection* connection, int job_id, std::vector<int>& derived_ids,
                          std::optional<RequestClock::time_point> deadline, FailureReport report) {
    // Walked as it arrives, as the listing is; what a poll cut short found is dropped.
    std::vector<int> found = derived_ids;
    DerivedJobFinder finder(job_id, found);
    if (fetch_job_list(
            connection, {attr::JOB_ID, attr::MAC_JOB_ORIGIN},
            [&finder](ipp_attribute_t* attribute) { finder.take(attribute); }, deadline, report)) {
        finder.finish();
        derived_ids = std::move(found);
    }
}

std::vector<int> wait_for_derived_jobs(ServerConnection* connection, int job_id, PollPause pause,
                                       std::chrono::milliseconds longest_wait,
                                       FailureReport report) {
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
        collect_derived_jobs(connection, job_id, derived_ids, deadline, report);
        if (derived_ids.size() > 1) {
            break;
        }
    }
    return derived_ids;
}
