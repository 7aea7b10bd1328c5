// Each operation of the stand-in print server, answered to a real libcups client.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ipp-test-client.h"
#include "test-support.h"

using testing_support::ServerOptions;
using testing_support::TestServer;
using Lines = std::vector<std::string>;

namespace {

const char kFourJobs[] = R"(job
job-id integer 1
job-uri uri ipp://localhost/jobs/1
job-state enum 4
job-name name "Held one"
job
job-id integer 2
job-uri uri ipp://localhost/jobs/2
job-state enum 9
job
job-name name "No id, no state"
job
job-state enum 7
job-id integer 4
)";

TEST(ServerOperations, GetJobsSelectsJobsAndAttributes) {
    TestServer server(options_for(kFourJobs));
    HttpHolder http = connect_to(server.port());
    ASSERT_TRUE(http);
    struct Case {
        const char* which_jobs;
        std::vector<std::string> requested;
        std::vector<Lines> want;
    };
    const Case kCases[] = {
        // Without requested-attributes: job-id and job-uri, where a job has them; a job with
        // neither gives no group.
        {nullptr, {}, {{"job-id integer 1", "job-uri uri ipp://localhost/jobs/1"}}},
        {"completed",
         {},
         {{"job-id integer 2", "job-uri uri ipp://localhost/jobs/2"}, {"job-id integer 4"}}},
        // The job's own order, not the order asked for.
        {"all",
         {"job-state", "job-id"},
         {{"job-id integer 1", "job-state enum pending-held"},
          {"job-id integer 2", "job-state enum completed"},
          {"job-state enum canceled", "job-id integer 4"}}},
        {"not-completed",
         {"all"},
         {{"job-id integer 1", "job-uri uri ipp://localhost/jobs/1", "job-state enum pending-held",
           "job-name nameWithoutLanguage Held one"},
          {"job-name nameWithoutLanguage No id, no state"}}},
    };
    for (const auto& [which_jobs, requested, want] : kCases) {
        SCOPED_TRACE(which_jobs != nullptr ? which_jobs : "(default)");
        IppHolder answer = send_request(http.get(), get_jobs_request(requested, which_jobs));
        ASSERT_TRUE(answer);
        EXPECT_EQ(IPP_STATUS_OK, ippGetStatusCode(answer.get()));
        EXPECT_EQ(want, job_groups(answer.get()));
    }
    IppHolder answer = send_request(http.get(), get_jobs_request({}, "aborted"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, ippGetStatusCode(answer.get()));
}

TEST(ServerOperations, GetJobAttributesNamesTheJobByUriOrById) {
    TestServer server(options_for(kFourJobs));
    HttpHolder http = connect_to(server.port());
    ASSERT_TRUE(http);

    IppHolder answer = send_request(http.get(), job_request(IPP_OP_GET_JOB_ATTRIBUTES, 4));
    ASSERT_TRUE(answer);
    // The first two are the answer's own operation attributes.
    EXPECT_EQ(IPP_STATUS_OK, ippGetStatusCode(answer.get()));
    EXPECT_EQ((Lines{"attributes-charset charset utf-8",
                     "attributes-natural-language naturalLanguage en"}),
              [&] {
                  Lines lines;
                  for (ipp_attribute_t* a = ippFirstAttribute(answer.get());
                       a != nullptr && ippGetGroupTag(a) == IPP_TAG_OPERATION;
                       a = ippNextAttribute(answer.get())) {
                      lines.push_back(attribute_line(a));
                  }
                  return lines;
              }());
    EXPECT_EQ((std::vector<Lines>{{"job-state enum canceled", "job-id integer 4"}}),
              job_groups(answer.get()));

    IppHolder by_id{ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES)};
    ippAddString(by_id.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/printers/secure-laser");
    ippAddInteger(by_id.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", 2);
    answer = send_request(http.get(), std::move(by_id));
    ASSERT_TRUE(answer);
    EXPECT_EQ((std::vector<Lines>{{"job-id integer 2", "job-uri uri ipp://localhost/jobs/2",
                                   "job-state enum completed"}}),
              job_groups(answer.get()));

    for (int unknown : {3, 0, -1}) {
        answer = send_request(http.get(), job_request(IPP_OP_GET_JOB_ATTRIBUTES, unknown));
        ASSERT_TRUE(answer);
        EXPECT_EQ(IPP_STATUS_ERROR_NOT_FOUND, ippGetStatusCode(answer.get())) << unknown;
        EXPECT_TRUE(job_groups(answer.get()).empty());
    }
    answer = send_request(http.get(), IppHolder{ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES)});
    ASSERT_TRUE(answer);
    EXPECT_EQ(IPP_STATUS_ERROR_BAD_REQUEST, ippGetStatusCode(answer.get()));
}

TEST(ServerOperations, SetJobAttributesReplacesInPlaceAndAppends) {
    for (int operation : {int{IPP_OP_SET_JOB_ATTRIBUTES}, 0x5000}) {
        SCOPED_TRACE(operation);
        TestServer server(options_for(kFourJobs));
        HttpHolder http = connect_to(server.port());
        ASSERT_TRUE(http);

        // Encoded like the clients encode option texts: the library's encoder only fills
        // requests of operations it knows, so the vendor code is set afterwards.
        IppHolder request = job_request(IPP_OP_SET_JOB_ATTRIBUTES, 1);
        cups_option_t* options = nullptr;
        int count = cupsParseOptions("job-name='New name' copies=1 mac-inv-num=A-17", 0, &options);
        cupsEncodeOptions(request.get(), count, options);
        cupsFreeOptions(count, options);
        ippSetOperation(request.get(), static_cast<ipp_op_t>(operation));
        IppHolder answer = send_request(http.get(), std::move(request), "/jobs");
        ASSERT_TRUE(answer);
        EXPECT_EQ(IPP_STATUS_OK, ippGetStatusCode(answer.get()));
        EXPECT_TRUE(job_groups(answer.get()).empty());

        answer = send_request(http.get(), job_request(IPP_OP_GET_JOB_ATTRIBUTES, 1));
        ASSERT_TRUE(answer);
        EXPECT_EQ((std::vector<Lines>{{"job-id integer 1", "job-uri uri ipp://localhost/jobs/1",
                                       "job-state enum pending-held",
                                       "job-name nameWithoutLanguage New name", "copies integer 1",
                                       "mac-inv-num nameWithoutLanguage A-17"}}),
                  job_groups(answer.get()));

        answer = send_request(http.get(), job_request(operation, 77), "/jobs");
        ASSERT_TRUE(answer);
        EXPECT_EQ(IPP_STATUS_ERROR_NOT_FOUND, ippGetStatusCode(answer.get()));
    }
}

// The derived jobs of job `marked` now, as attribute lines.
std::vector<Lines> derived_jobs(http_t* http, int marked) {
    IppHolder answer = send_request(http, get_jobs_request({"all"}));
    std::vector<Lines> derived;
    if (!answer) {
        return derived;
    }
    for (const Lines& job : job_groups(answer.get())) {
        if (job.back() == "mac-job-origin integer " + std::to_string(marked)) {
            derived.push_back(job);
        }
    }
    return derived;
}

// Waits, with a bound far above what it takes, until `count` derived jobs of job `marked` are
// there, and gives them.
std::vector<Lines> wait_for_derived_jobs(http_t* http, int marked, std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<Lines> derived = derived_jobs(http, marked);
    while (derived.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        derived = derived_jobs(http, marked);
    }
    return derived;
}

TEST(ServerOperations, RodeRirMarksTheJobAndDerivesJobsLater) {
    const char kFixture[] = R"(job
job-id integer 7
job-uri uri ipp://localhost/jobs/7
job-printer-uri uri ipp://localhost/printers/secure-laser
job-k-octets integer 12
job-name name "Site survey"
job-originating-user-name name anna
job-state enum 4
mac-job-mac text s2:c1,c3
job
job-id integer 30
job-state enum 4
)";
    // The job is flagged at once; its derived jobs wait for the delay, here an hour, so that
    // the look right after the mark cannot come too late to tell.
    {
        ServerOptions options = options_for(kFixture);
        options.derive_delay_ms = 3600 * 1000;
        TestServer server(options);
        HttpHolder http = connect_to(server.port());
        ASSERT_TRUE(http);
        IppHolder answer = send_request(http.get(), job_request(0x5001, 7), "/jobs");
        ASSERT_TRUE(answer);
        EXPECT_EQ(IPP_STATUS_OK, ippGetStatusCode(answer.get()));
        EXPECT_TRUE(derived_jobs(http.get(), 7).empty()) << "derived before the delay";
        answer = send_request(http.get(), job_request(IPP_OP_GET_JOB_ATTRIBUTES, 7));
        ASSERT_TRUE(answer);
        EXPECT_EQ("mac-job-derive integer 1", job_groups(answer.get()).at(0).back());
    }

    ServerOptions options = options_for(kFixture);
    options.derive_count = 3;
    options.derive_delay_ms = 300;
    options.derive_interval_ms = 100;
    TestServer server(options);
    HttpHolder http = connect_to(server.port());
    ASSERT_TRUE(http);
    IppHolder answer = send_request(http.get(), job_request(0x5001, 7), "/jobs");
    ASSERT_TRUE(answer);
    EXPECT_EQ(IPP_STATUS_OK, ippGetStatusCode(answer.get()));
    ASSERT_EQ(3u, wait_for_derived_jobs(http.get(), 7, 3).size());

    // A job with little to copy; an unknown job is not marked. Job 30's first derived job is due
    // 300 ms after its mark, later than a fourth of job 7 would have been (100 ms after the
    // third, which is there), and the server adds derived jobs in the order they are due: once
    // job 30's are there, a fourth of job 7 would be too.
    answer = send_request(http.get(), job_request(0x5001, 30), "/jobs");
    ASSERT_TRUE(answer);
    answer = send_request(http.get(), job_request(0x5001, 99), "/jobs");
    ASSERT_TRUE(answer);
    EXPECT_EQ(IPP_STATUS_ERROR_NOT_FOUND, ippGetStatusCode(answer.get()));
    std::vector<Lines> derived = wait_for_derived_jobs(http.get(), 30, 3);

    std::vector<Lines> want;
    for (int id : {31, 32, 33}) {
        want.push_back({"job-id integer " + std::to_string(id),
                        "job-uri uri ipp://localhost/jobs/" + std::to_string(id),
                        "job-printer-uri uri ipp://localhost/printers/secure-laser",
                        "job-name nameWithoutLanguage Site survey",
                        "job-originating-user-name nameWithoutLanguage anna",
                        "mac-job-mac textWithoutLanguage s2:c1,c3", "job-state enum pending",
                        "mac-job-origin integer 7"});
    }
    EXPECT_EQ(want, derived_jobs(http.get(), 7));
    ASSERT_EQ(3u, derived.size());
    for (int i = 0; i < 3; ++i) {
        std::string id = std::to_string(34 + i);
        EXPECT_EQ((Lines{"job-id integer " + id, "job-uri uri ipp://localhost/jobs/" + id,
                         "job-state enum pending", "mac-job-origin integer 30"}),
                  derived[i]);
    }
    EXPECT_TRUE(derived_jobs(http.get(), 99).empty());
}

TEST(ServerOperations, OtherOperationsAreNotSupported) {
    TestServer server(options_for(kFourJobs));
    HttpHolder http = connect_to(server.port());
    ASSERT_TRUE(http);
    for (int operation :
         {int{IPP_OP_PRINT_JOB}, int{IPP_OP_CANCEL_JOB}, int{IPP_OP_CUPS_GET_PRINTERS}, 0x5002}) {
        IppHolder answer = send_request(http.get(), job_request(operation, 1));
        ASSERT_TRUE(answer);
        EXPECT_EQ(IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED, ippGetStatusCode(answer.get()))
            << operation;
    }
    std::vector<int> logged;
    for (const auto& request : server.requests()) {
        logged.push_back(request.operation);
    }
    EXPECT_EQ(
        (std::vector<int>{IPP_OP_PRINT_JOB, IPP_OP_CANCEL_JOB, IPP_OP_CUPS_GET_PRINTERS, 0x5002}),
        logged);
}

TEST(ServerOperations, ServesSeveralClientsOnLongConnections) {
    TestServer server(options_for(kFourJobs));
    HttpHolder first = connect_to(server.port());
    HttpHolder second = connect_to(server.port());
    ASSERT_TRUE(first && second);
    for (int round = 0; round < 20; ++round) {
        for (http_t* http : {first.get(), second.get()}) {
            IppHolder answer = send_request(http, job_request(IPP_OP_GET_JOB_ATTRIBUTES, 1));
            ASSERT_TRUE(answer) << cupsLastErrorString();
            EXPECT_EQ(IPP_STATUS_OK, ippGetStatusCode(answer.get()));
        }
    }
    EXPECT_EQ(40u, server.requests().size());
}

TEST(ServerOperations, StopsOnSigtermOrSigintWithStatusZero) {
    // The signal goes to the server alone, once it has said its port (its handlers are in place
    // by then), and whatever it is doing: here it holds a client that says nothing.
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        for (const char* fixture : {kFourJobs, ""}) {
            TestServer server(options_for(fixture));
            HttpHolder idle = connect_to(server.port());
            ASSERT_TRUE(idle);
            EXPECT_EQ(0, server.stop(signal_number));
            // The server closed the connection as it ended.
            char byte;
            EXPECT_GE(0, recv(httpGetFd(idle.get()), &byte, 1, 0));
        }
    }
}

}  // namespace
