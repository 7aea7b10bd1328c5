// A libcups client of the stand-in print server.
#include "ipp-test-client.h"

// Only the fixture is set; the rest keeps the header's defaults: two derived jobs, no delay, no
// interval and no faults.
testing_support::ServerOptions options_for(const std::string& fixture) {
    testing_support::ServerOptions options;
    options.fixture = fixture;
    return options;
}

// A blocking IPv4 connection with a 30000 ms timeout; when it cannot connect, httpConnect2 gives
// null, so the holder is empty and callers ASSERT on it.
HttpHolder connect_to(int port) {
    return HttpHolder(httpConnect2("127.0.0.1", port, nullptr, AF_INET,
                                   HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr));
}

IppHolder job_request(int operation, int job_id) {
    IppHolder request{ippNewRequest(static_cast<ipp_op_t>(operation))};
    // The URI carries no port, so the server has to find the job by the path alone; ids such as 0
    // or -1 give "jobs/0" and "jobs/-1".
    std::string uri = "ipp://localhost/jobs/" + std::to_string(job_id);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 "operator");
    return request;
}

IppHolder get_jobs_request(const std::vector<std::string>& requested, const char* which_jobs) {
    IppHolder request{ippNewRequest(IPP_OP_GET_JOBS)};
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/");
    if (which_jobs != nullptr) {
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                     which_jobs);
    }
    if (!requested.empty()) {
        // These pointers borrow from `requested`, which outlives the ippAddStrings call.
        std::vector<const char*> names;
        for (const std::string& name : requested) {
            names.push_back(name.c_str());
        }
        ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(names.size()), nullptr, names.data());
    }
    return request;
}

IppHolder send_request(http_t* http, IppHolder request, const char* resource) {
    // cupsDoRequest frees the request it is handed, so the holder gives up ownership instead of
    // freeing it a second time.
    return IppHolder{cupsDoRequest(http, request.release(), resource)};
}

std::string attribute_line(ipp_attribute_t* attribute) {
    // A value text longer than this buffer is cut to fit.
    char values[4096];
    ippAttributeString(attribute, values, sizeof values);
    return std::string(ippGetName(attribute)) + " " + ippTagString(ippGetValueTag(attribute)) +
           " " + values;
}

// Consecutive named job attributes form one group, and a separator (no name) or an attribute of
// any other group ends it. For example, operation attributes, job a, job b, a separator, then job
// c give {{a, b}, {c}}.
std::vector<std::vector<std::string>> job_groups(ipp_t* answer) {
    std::vector<std::vector<std::string>> groups;
    bool in_group = false;
    for (ipp_attribute_t* attribute = ippFirstAttribute(answer); attribute != nullptr;
         attribute = ippNextAttribute(answer)) {
        if (ippGetGroupTag(attribute) != IPP_TAG_JOB || ippGetName(attribute) == nullptr) {
            in_group = false;
            continue;
        }
        if (!in_group) {
            groups.emplace_back();
            in_group = true;
        }
        groups.back().push_back(attribute_line(attribute));
    }
    return groups;
}
