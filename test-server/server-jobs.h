// The jobs the stand-in print server knows: fixture jobs first, derived jobs after them.
#pragma once

#include <cups/cups.h>

#include <memory>
#include <string>
#include <vector>

// A job attribute never changes once stored: a new value replaces the whole attribute. So an
// attribute can stay inside the IPP message it was made in (a fixture's, or a client's
// request), which it keeps alive, and be shared by several jobs.
struct StoredAttribute {
    std::shared_ptr<ipp_t> message;
    ipp_attribute_t* attribute = nullptr;
};

struct Job {
    std::vector<StoredAttribute> attributes;  // in the job's own order
};

// A message of its own for attributes made by the server.
std::shared_ptr<ipp_t> new_attribute_message();
// Shares the message of an attribute that came in a request.
std::shared_ptr<ipp_t> share_message(ipp_t* message);

// Every job, in order.
std::vector<Job>& all_jobs();
// The job whose integer job-id is id, or null.
Job* find_job(int id);
// One more than the highest job id, or 1 without jobs.
int next_job_id();

// The attribute of that name on the job, or null.
const StoredAttribute* find_job_attribute(const Job& job, const char* name);
// Replaces the job's attribute of the same name where it stands, or appends it.
void store_job_attribute(Job& job, StoredAttribute attribute);

// Appends the derived job of a marked job: its own id, uri and state, some attributes of the
// marked job, and mac-job-origin naming it.
void add_derived_job(int marked_job_id);

// Copies a stored attribute into an answer (or any message that dies before the job changes).
void copy_attribute(ipp_t* to, const StoredAttribute& attribute);
