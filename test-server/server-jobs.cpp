// The job list and its attributes.
#include "server-jobs.h"

#include <cstring>
#include <string>

namespace {

// find_job and all_jobs hand out pointers and references into this vector. Any push_back,
// add_derived_job's included, can invalidate them.
std::vector<Job> jobs;

// The deleter of every shared message, so that the last StoredAttribute holding a message frees it
// with ippDelete.
void delete_message(ipp_t* message) {
    ippDelete(message);
}

// Each attribute made here gets a message of its own, so it can be shared or replaced without
// touching any other.
StoredAttribute make_integer(ipp_tag_t value_tag, const char* name, int value) {
    std::shared_ptr<ipp_t> message = new_attribute_message();
    ipp_attribute_t* attribute = ippAddInteger(message.get(), IPP_TAG_JOB, value_tag, name, value);
    return {message, attribute};
}

StoredAttribute make_uri(const char* name, const std::string& value) {
    std::shared_ptr<ipp_t> message = new_attribute_message();
    ipp_attribute_t* attribute =
        ippAddString(message.get(), IPP_TAG_JOB, IPP_TAG_URI, name, nullptr, value.c_str());
    return {message, attribute};
}

// A job without an integer job-id counts as 0, so it never raises the highest id that next_job_id
// sees.
int job_id_of(const Job& job) {
    const StoredAttribute* id = find_job_attribute(job, "job-id");
    if (id == nullptr || ippGetValueTag(id->attribute) != IPP_TAG_INTEGER) {
        return 0;
    }
    return ippGetInteger(id->attribute, 0);
}

}  // namespace

std::shared_ptr<ipp_t> new_attribute_message() {
    return std::shared_ptr<ipp_t>(ippNew(), delete_message);
}

std::shared_ptr<ipp_t> share_message(ipp_t* message) {
    return std::shared_ptr<ipp_t>(message, delete_message);
}

std::vector<Job>& all_jobs() {
    return jobs;
}

// A linear scan that returns the first match when ids repeat. A job-id stored with any tag but
// integer never matches.
Job* find_job(int id) {
    for (Job& job : jobs) {
        const StoredAttribute* job_id = find_job_attribute(job, "job-id");
        if (job_id != nullptr && ippGetValueTag(job_id->attribute) == IPP_TAG_INTEGER &&
            ippGetInteger(job_id->attribute, 0) == id) {
            return &job;
        }
    }
    return nullptr;
}

// For job ids 1, 2 and 7 this gives 8; gaps are never reused.
int next_job_id() {
    int highest = 0;
    for (const Job& job : jobs) {
        int id = job_id_of(job);
        if (id > highest) {
            highest = id;
        }
    }
    return highest + 1;
}

const StoredAttribute* find_job_attribute(const Job& job, const char* name) {
    for (const StoredAttribute& stored : job.attributes) {
        // The first attribute of that name wins, which matches how store_job_attribute keeps names
        // unique.
        if (std::strcmp(ippGetName(stored.attribute), name) == 0) {
            return &stored;
        }
    }
    return nullptr;
}

// A replacement keeps the old attribute's position, so the order seen in Get-Job-Attributes stays
// stable. The old message is freed if nothing else holds it.
void store_job_attribute(Job& job, StoredAttribute attribute) {
    const char* name = ippGetName(attribute.attribute);
    for (StoredAttribute& stored : job.attributes) {
        if (std::strcmp(ippGetName(stored.attribute), name) == 0) {
            stored = std::move(attribute);
            return;
        }
    }
    job.attributes.push_back(std::move(attribute));
}

void add_derived_job(int marked_job_id) {
    Job* marked = find_job(marked_job_id);
    if (marked == nullptr) {
        return;
    }
    // The copied attributes share the marked job's stored attributes and their messages rather
    // than making new ones.
    int id = next_job_id();
    Job derived;
    derived.attributes.push_back(make_integer(IPP_TAG_INTEGER, "job-id", id));
    // The uri ends in /jobs/N, the form job_id_from_uri reads back.
    derived.attributes.push_back(make_uri("job-uri", "ipp://localhost/jobs/" + std::to_string(id)));
    for (const char* name :
         {"job-printer-uri", "job-name", "job-originating-user-name", "mac-job-mac"}) {
        if (const StoredAttribute* copied = find_job_attribute(*marked, name)) {
            derived.attributes.push_back(*copied);
        }
    }
    derived.attributes.push_back(make_integer(IPP_TAG_ENUM, "job-state", IPP_JSTATE_PENDING));
    derived.attributes.push_back(make_integer(IPP_TAG_INTEGER, "mac-job-origin", marked_job_id));
    // Push last: marked points into the vector.
    jobs.push_back(std::move(derived));
}

void copy_attribute(ipp_t* to, const StoredAttribute& stored) {
    ipp_attribute_t* from = stored.attribute;
    ipp_tag_t value_tag = ippGetValueTag(from);
    if (value_tag == IPP_TAG_TEXTLANG || value_tag == IPP_TAG_NAMELANG) {
        // The library's copy of a text or name with language loses the texts, so these are
        // made again from their values.
        const char* language = nullptr;
        // The language is read from the first value and used for every value re-added below.
        ippGetString(from, 0, &language);
        std::vector<const char*> values;
        for (int i = 0; i < ippGetCount(from); ++i) {
            values.push_back(ippGetString(from, i, nullptr));
        }
        ippAddStrings(to, ippGetGroupTag(from), value_tag, ippGetName(from),
                      static_cast<int>(values.size()), language, values.data());
        return;
    }
    // A reference copy: the library cannot copy the values of a tag it does not know (a raw
    // fixture tag) by value, and the answer is written and deleted before the job changes.
    ippCopyAttribute(to, from, 1);
}
