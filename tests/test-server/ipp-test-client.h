// A libcups client of the stand-in print server, as the tests use it.
#pragma once

#include <cups/cups.h>

#include <memory>
#include <string>
#include <vector>

#include "ipp-holders.h"
#include "test-support.h"

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
using HttpHolder = std::unique_ptr<http_t, HttpCloser>;

// Server options with that fixture and everything else as default.
testing_support::ServerOptions options_for(const std::string& fixture);

// A new connection to 127.0.0.1:port (blocking, no encryption).
HttpHolder connect_to(int port);

// A request of that operation with job-uri ipp://localhost/jobs/JOB_ID and
// requesting-user-name, as the clients build them.
IppHolder job_request(int operation, int job_id);

// A Get-Jobs request with printer-uri, which-jobs (when given) and requested-attributes (when
// any).
IppHolder get_jobs_request(const std::vector<std::string>& requested = {},
                           const char* which_jobs = nullptr);

// Sends the request and gives the answer, or null (cupsLastError then says why).
IppHolder send_request(http_t* http, IppHolder request, const char* resource = "/");

// The attributes of a group as "NAME TAG VALUES", values as the library writes them.
std::string attribute_line(ipp_attribute_t* attribute);

// The job groups of an answer, each as its attribute lines.
std::vector<std::vector<std::string>> job_groups(ipp_t* answer);
