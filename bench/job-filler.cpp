// job-filler: adds held jobs with distinct names to a queue of the scheduler that CUPS_SERVER
// names, as fast as one connection allows, so that the listing benchmarks have a full spool.
//
//   job-filler QUEUE TOTAL
//
// Counts the jobs the scheduler holds (N) and sends Print-Job for "bench job N+1" ..
// "bench job TOTAL", each holding a one-line document and job-hold-until=indefinite, so that
// none of them ever prints or leaves the spool. An interrupted fill thus goes on where it
// stopped. Prints the number of jobs held at the end; status 1 after the first refused or
// failed request.
#include <cups/cups.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ipp-holders.h"

namespace {

constexpr char DOCUMENT[] = "A held job that never prints.\n";

// One Print-Job: the request, then the document, then the answer, all on the one connection
// the library keeps alive between them.
bool print_held_job(http_t* connection, const std::string& printer_uri, const char* resource,
                    long number) {
    IppHolder request(ippNewRequest(IPP_OP_PRINT_JOB));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printer_uri.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    std::string name = "bench job " + std::to_string(number);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 "application/octet-stream");
    ippAddString(request.get(), IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr,
                 "indefinite");

    // The length the library announces covers the encoded request and the document after it.
    size_t length = ippLength(request.get()) + sizeof DOCUMENT - 1;
    if (cupsSendRequest(connection, request.get(), resource, length) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(connection, DOCUMENT, sizeof DOCUMENT - 1) != HTTP_STATUS_CONTINUE) {
        std::fprintf(stderr, "job-filler: job %ld not sent: %s\n", number, cupsLastErrorString());
        return false;
    }
    IppHolder answer(cupsGetResponse(connection, resource));
    if (!answer || ippGetStatusCode(answer.get()) > IPP_STATUS_OK_CONFLICTING) {
        std::fprintf(stderr, "job-filler: job %ld refused: %s\n", number, cupsLastErrorString());
        return false;
    }
    return true;
}

// Get-Jobs for every job not completed, with nothing but their ids. -1 without an answer.
long count_jobs(http_t* connection) {
    IppHolder request(ippNewRequest(IPP_OP_GET_JOBS));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/");
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-id");
    IppHolder answer(cupsDoRequest(connection, request.release(), "/"));
    if (!answer || ippGetStatusCode(answer.get()) > IPP_STATUS_OK_CONFLICTING) {
        std::fprintf(stderr, "job-filler: cannot count the jobs: %s\n", cupsLastErrorString());
        return -1;
    }
    long count = 0;
    for (ipp_attribute_t* attribute = ippFirstAttribute(answer.get()); attribute != nullptr;
         attribute = ippNextAttribute(answer.get())) {
        if (ippGetGroupTag(attribute) == IPP_TAG_JOB && ippGetName(attribute) != nullptr &&
            std::strcmp(ippGetName(attribute), "job-id") == 0) {
            ++count;
        }
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: job-filler QUEUE TOTAL\n");
        return 2;
    }
    const char* queue = argv[1];
    long total = std::strtol(argv[2], nullptr, 10);

    http_t* connection = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                      HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
    if (connection == nullptr) {
        std::fprintf(stderr, "job-filler: no connection to %s: %s\n", cupsServer(),
                     cupsLastErrorString());
        return 1;
    }
    std::string resource = std::string("/printers/") + queue;
    std::string printer_uri = "ipp://localhost" + resource;
    long held = count_jobs(connection);
    bool sent_all = held >= 0;
    for (long number = held + 1; sent_all && number <= total; ++number) {
        sent_all = print_held_job(connection, printer_uri, resource.c_str(), number);
    }
    held = count_jobs(connection);
    httpClose(connection);
    std::printf("%ld\n", held);
    return sent_all && held >= total ? 0 : 1;
}
