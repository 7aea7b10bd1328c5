// Operation dispatch and one function per operation.
#include "server-ipp.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "server-jobs.h"
#include "server-timers.h"

namespace {

// Every answer speaks utf-8 and English, whatever the request asked for.
IppHolder new_answer(ipp_t* request) {
    // The answer's charset and language attributes, when present, are overwritten in place rather
    // than added, so each one appears once.
    IppHolder answer{ippNewResponse(request)};
    ipp_attribute_t* charset = ippFindAttribute(answer.get(), "attributes-charset", IPP_TAG_ZERO);
    ipp_attribute_t* language =
        ippFindAttribute(answer.get(), "attributes-natural-language", IPP_TAG_ZERO);
    if (charset != nullptr) {
        ippSetString(answer.get(), &charset, 0, "utf-8");
    }
    if (language != nullptr) {
        ippSetString(answer.get(), &language, 0, "en");
    }
    return answer;
}

// Only a value in the operation group counts; an attribute of that name in another group gives
// null.
const char* operation_string(ipp_t* request, const char* name) {
    ipp_attribute_t* attribute = ippFindAttribute(request, name, IPP_TAG_ZERO);
    if (attribute == nullptr || ippGetGroupTag(attribute) != IPP_TAG_OPERATION) {
        return nullptr;
    }
    return ippGetString(attribute, 0, nullptr);
}

// The N of a job uri that ends in /jobs/N.
bool job_id_from_uri(const char* uri, int& id) {
    const char* last_slash = std::strrchr(uri, '/');
    if (last_slash == nullptr || last_slash - uri < 5 ||
        std::strncmp(last_slash - 5, "/jobs", 5) != 0) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long number = std::strtol(last_slash + 1, &end, 10);
    // end == last_slash + 1 refuses an empty number, as in ".../jobs/". *end refuses trailing
    // bytes, as in "/jobs/7x".
    if (errno != 0 || end == last_slash + 1 || *end != '\0' || number < INT_MIN ||
        number > INT_MAX) {
        return false;
    }
    id = static_cast<int>(number);
    return true;
}

// The job a request names by job-uri, or by job-id (beside printer-uri); sets the answer's
// status when there is none.
Job* requested_job(ipp_t* request, ipp_t* answer) {
    // job-uri wins when both are sent. job-id is found in any group, but only with an integer tag.
    const char* job_uri = operation_string(request, "job-uri");
    ipp_attribute_t* job_id = ippFindAttribute(request, "job-id", IPP_TAG_INTEGER);
    if (job_uri == nullptr && job_id == nullptr) {
        ippSetStatusCode(answer, IPP_STATUS_ERROR_BAD_REQUEST);
        return nullptr;
    }
    int id = 0;
    bool named = true;
    if (job_uri != nullptr) {
        named = job_id_from_uri(job_uri, id);
    } else {
        id = ippGetInteger(job_id, 0);
    }
    // A job-uri that does not parse gives not-found, the same as an unknown id, rather than
    // bad-request.
    Job* job = named ? find_job(id) : nullptr;
    if (job == nullptr) {
        ippSetStatusCode(answer, IPP_STATUS_ERROR_NOT_FOUND);
    }
    return job;
}

bool job_is_completed(const Job& job) {
    const StoredAttribute* state = find_job_attribute(job, "job-state");
    if (state == nullptr) {
        return false;
    }
    ipp_tag_t value_tag = ippGetValueTag(state->attribute);
    int value = ippGetInteger(state->attribute, 0);
    // Completed means a state from canceled through completed. A job without job-state, or whose
    // state is not an integer or enum, counts as not completed.
    return (value_tag == IPP_TAG_ENUM || value_tag == IPP_TAG_INTEGER) &&
           value >= IPP_JSTATE_CANCELED && value <= IPP_JSTATE_COMPLETED;
}

void get_jobs(ipp_t* request, ipp_t* answer) {
    const char* which = operation_string(request, "which-jobs");
    std::string which_jobs = which != nullptr ? which : "not-completed";
    if (which_jobs != "not-completed" && which_jobs != "completed" && which_jobs != "all") {
        ippSetStatusCode(answer, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES);
        return;
    }
    // Without requested-attributes only job-id and job-uri are listed. A requested-attributes list
    // replaces this set rather than adding to it.
    std::set<std::string> wanted = {"job-id", "job-uri"};
    ipp_attribute_t* requested = ippFindAttribute(request, "requested-attributes", IPP_TAG_ZERO);
    if (requested != nullptr) {
        wanted.clear();
        for (int i = 0; i < ippGetCount(requested); ++i) {
            const char* name = ippGetString(requested, i, nullptr);
            if (name != nullptr) {
                wanted.insert(name);
            }
        }
    }
    bool everything = wanted.count("all") > 0;
    bool first_job = true;
    for (const Job& job : all_jobs()) {
        // With which-jobs completed, a completed job gives true == true and is kept, and an
        // unfinished one is skipped; "all" skips none.
        if (which_jobs != "all" && job_is_completed(job) != (which_jobs == "completed")) {
            continue;
        }
        bool group_started = false;
        for (const StoredAttribute& stored : job.attributes) {
            if (!everything && wanted.count(ippGetName(stored.attribute)) == 0) {
                continue;
            }
            // A separator goes before each job's first copied attribute, except in the first job
            // that shows any. A job with no wanted attribute adds neither a group nor a separator.
            if (!group_started && !first_job) {
                ippAddSeparator(answer);
            }
            group_started = true;
            first_job = false;
            copy_attribute(answer, stored);
        }
    }
}

void get_job_attributes(ipp_t* request, ipp_t* answer) {
    Job* job = requested_job(request, answer);
    if (job == nullptr) {
        return;
    }
    for (const StoredAttribute& stored : job->attributes) {
        copy_attribute(answer, stored);
    }
}

// Set-Job-Attributes and Set-Job-MAC-Attributes alike: every job attribute of the request.
void set_job_attributes(const std::shared_ptr<ipp_t>& request, ipp_t* answer) {
    // The request is passed shared so that stored attributes keep its message alive. Only named
    // job-group attributes are stored, so operation attributes such as job-uri never reach the
    // job. Each stored attribute replaces one of the same name.
    Job* job = requested_job(request.get(), answer);
    if (job == nullptr) {
        return;
    }
    for (ipp_attribute_t* attribute = ippFirstAttribute(request.get()); attribute != nullptr;
         attribute = ippNextAttribute(request.get())) {
        if (ippGetGroupTag(attribute) == IPP_TAG_JOB && ippGetName(attribute) != nullptr) {
            store_job_attribute(*job, {request, attribute});
        }
    }
}

// Marking: the job is flagged at once; its derived jobs come later, from the timers.
void rode_rir(ipp_t* request, ipp_t* answer) {
    Job* job = requested_job(request, answer);
    if (job == nullptr) {
        return;
    }
    // The flag gets a message of its own rather than living in the request. Marking the same job
    // again replaces the flag.
    std::shared_ptr<ipp_t> message = new_attribute_message();
    store_job_attribute(*job, {message, ippAddInteger(message.get(), IPP_TAG_JOB, IPP_TAG_INTEGER,
                                                      "mac-job-derive", 1)});
    const StoredAttribute* id = find_job_attribute(*job, "job-id");
    // The id is read from the job's own job-id attribute, so a job named by uri passes its stored
    // id.
    schedule_derived_jobs(ippGetInteger(id->attribute, 0));
}

}  // namespace

IppHolder answer_request(const std::shared_ptr<ipp_t>& request) {
    IppHolder answer = new_answer(request.get());
    // Switching on int lets the vendor codes, which are not members of the library's operation
    // enum, serve as case labels.
    switch (static_cast<int>(ippGetOperation(request.get()))) {
        case IPP_OP_GET_JOBS:
            get_jobs(request.get(), answer.get());
            break;
        case IPP_OP_GET_JOB_ATTRIBUTES:
            get_job_attributes(request.get(), answer.get());
            break;
        case IPP_OP_SET_JOB_ATTRIBUTES:
        case kSetJobMacAttributes:
            set_job_attributes(request, answer.get());
            break;
        case kRodeRir:
            rode_rir(request.get(), answer.get());
            break;
        default:
            ippSetStatusCode(answer.get(), IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED);
            break;
    }
    return answer;
}

IppHolder answer_with_status(ipp_t* request, int status) {
    IppHolder answer = new_answer(request);
    // Any int goes into the answer as given, including one that names no known status.
    ippSetStatusCode(answer.get(), static_cast<ipp_status_t>(status));
    return answer;
}
