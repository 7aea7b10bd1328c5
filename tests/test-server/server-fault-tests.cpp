// Faults on purpose: forced status codes, dropped and cut answers, held answers, and the
// command line that asks for them.
#include <gtest/gtest.h>

#include <chrono>

#include "ipp-test-client.h"
#include "test-support.h"

using testing_support::ServerOptions;
using testing_support::TestServer;
using Lines = std::vector<std::string>;

namespace {

// A single held job with id 5; each test here checks whether it is left as written or renamed.
const char kJob[] = R"(job
job-id integer 5
job-name name Before
job-state enum 4
)";

// Get-Job-Attributes of job 5 while nothing has touched it: the name is still "Before", and state
// 4 reads as pending-held.
const std::vector<Lines> kUnchangedJob = {
    {"job-id integer 5", "job-name nameWithoutLanguage Before", "job-state enum pending-held"}};

// Asks for job 5's job-name to become "After", so a change that got through shows up in job_five.
IppHolder rename_request(int operation) {
    IppHolder request = job_request(operation, 5);
    ippAddString(request.get(), IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, "After");
    return request;
}

std::vector<Lines> job_five(http_t* http) {
    IppHolder answer = send_request(http, job_request(IPP_OP_GET_JOB_ATTRIBUTES, 5));
    // A missing answer becomes a one-line group that can never equal kUnchangedJob.
    return answer ? job_groups(answer.get()) : std::vector<Lines>{{"no answer"}};
}

TEST(ServerFaults, ForcedStatusAnswersTheChosenRequestsAndChangesNoJob) {
    ServerOptions options = options_for(kJob);
    // Rules name the operation by name or by number and the status in hex or decimal. "@2"
    // restricts a rule to the second matching request, and 0x0014 is the IPP code of
    // Set-Job-Attributes.
    options.faults = {"Get-Job-Attributes=status:0x0507@2", "0x0014=status:1280",
                      "Rode-Rir=status:0", "Get-Job-Attributes=status:0x0400"};
    TestServer server(options);
    HttpHolder http = connect_to(server.port());
    ASSERT_TRUE(http);

    // The first matching rule decides: request 2 gets 0x0507, every other one 0x0400.
    const int kWant[] = {0x0400, 0x0507, 0x0400};
    for (int want : kWant) {
        IppHolder answer = send_request(http.get(), job_request(IPP_OP_GET_JOB_ATTRIBUTES, 5));
        ASSERT_TRUE(answer);
        EXPECT_EQ(want, ippGetStatusCode(answer.get()));
        // A forced status replaces the whole answer, so job 5's attributes are left out even
        // though the job exists.
        EXPECT_TRUE(job_groups(answer.get()).empty());
    }

    // Answered by the 0x0014 rule with 1280, which the test reads back as
    // IPP_STATUS_ERROR_INTERNAL.
    IppHolder answer = send_request(http.get(), rename_request(IPP_OP_SET_JOB_ATTRIBUTES), "/jobs");
    ASSERT_TRUE(answer);
    EXPECT_EQ(IPP_STATUS_ERROR_INTERNAL, ippGetStatusCode(answer.get()));
    // The Rode-Rir rule forces status 0 on this 0x5001 request: the client sees success, but the
    // job must stay unmarked.
    answer = send_request(http.get(), job_request(0x5001, 5), "/jobs");
    ASSERT_TRUE(answer);
    EXPECT_EQ(IPP_STATUS_OK, ippGetStatusCode(answer.get()));

    // Derived jobs without a delay are due at once, and the server adds the jobs that are due
    // before it reads the next request: had the refused mark derived any, this would show them.
    answer = send_request(http.get(), get_jobs_request({"all"}, "all"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(kUnchangedJob, job_groups(answer.get())) << "renamed, marked or derived";
    // Forced requests are logged as well: three Get-Job-Attributes, the rename, the mark and this
    // Get-Jobs make six.
    EXPECT_EQ(6u, server.requests().size());
}

TEST(ServerFaults, ClosedAndTruncatedAnswersLeaveTheClientWithout) {
    struct Case {
        const char* fault;
        int operation;
        bool changes_job;  // a truncated answer is cut after the work was done
    };
    const Case kCases[] = {
        {"Set-Job-Attributes=close@1", IPP_OP_SET_JOB_ATTRIBUTES, false},
        {"Set-Job-MAC-Attributes=truncate@1", 0x5000, true},
    };
    // Each case gets a fresh server, so the rename is the first, @1, request that its rule counts.
    for (const auto& [fault, operation, changes_job] : kCases) {
        SCOPED_TRACE(fault);
        ServerOptions options = options_for(kJob);
        options.faults = {fault};
        TestServer server(options);
        HttpHolder http = connect_to(server.port());
        ASSERT_TRUE(http);
        IppHolder answer = send_request(http.get(), rename_request(operation), "/jobs");
        // Either no answer came back at all or the answer is not a success.
        EXPECT_FALSE(answer && ippGetStatusCode(answer.get()) == IPP_STATUS_OK);
        // libcups must have recorded a status above IPP_STATUS_OK_CONFLICTING for the dropped or
        // cut answer.
        EXPECT_GT(cupsLastError(), IPP_STATUS_OK_CONFLICTING) << cupsLastErrorString();

        // The server goes on serving, on a new connection.
        HttpHolder again = connect_to(server.port());
        ASSERT_TRUE(again);
        std::vector<Lines> job = job_five(again.get());
        // After close the job has to equal kUnchangedJob; after truncate it has to differ, because
        // the rename was applied before the answer was cut.
        EXPECT_EQ(changes_job, job != kUnchangedJob);
        // The log keeps the request even when its answer was dropped or cut.
        EXPECT_EQ(operation, server.requests().at(0).operation);
    }
}

TEST(ServerFaults, DelayHoldsOneAnswerWhileOtherClientsAreServed) {
    ServerOptions options = options_for(kJob);
    // Only the vendor rename is held, for 3000 ms; requests on other connections are answered
    // meanwhile.
    options.faults = {"Set-Job-MAC-Attributes=delay:3000"};
    TestServer server(options);
    HttpHolder held = connect_to(server.port());
    HttpHolder other = connect_to(server.port());
    ASSERT_TRUE(held && other);

    auto sent = std::chrono::steady_clock::now();
    IppHolder request = rename_request(0x5000);
    // cupsSendRequest only sends; HTTP_STATUS_CONTINUE means the request went out and its answer
    // has yet to be read.
    ASSERT_EQ(HTTP_STATUS_CONTINUE,
              cupsSendRequest(held.get(), request.get(), "/jobs", ippLength(request.get())));
    // The held request takes effect only when it is answered.
    EXPECT_EQ(kUnchangedJob, job_five(other.get()));

    // Blocks until the held answer arrives; the timer started before sending, so the wait covers
    // the whole hold.
    IppHolder answer{cupsGetResponse(held.get(), "/jobs")};
    auto waited = std::chrono::steady_clock::now() - sent;
    ASSERT_TRUE(answer) << cupsLastErrorString();
    EXPECT_EQ(IPP_STATUS_OK, ippGetStatusCode(answer.get()));
    EXPECT_GE(waited, std::chrono::milliseconds(3000));
    // Index 1 is job-name, because job-id comes first in the job's own order.
    EXPECT_EQ("job-name nameWithoutLanguage After", job_five(other.get()).at(0).at(1));
}

TEST(ServerFaults, CommandLineMisuseFailsWithOneMessage) {
    std::string server = testing_support::bin_dir() + "/test-print-server";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // the first line on standard error
    };
    // Each case has to make the server exit with status 1 without writing anything to standard
    // output.
    const Case kCases[] = {
        {{}, "test-print-server: --fixture is required."},
        {{"--fixture", "/dev/null", "--fault", "Get-Jobs=explode"},
         "test-print-server: malformed fault \"Get-Jobs=explode\"."},
        {{"--fixture", "/dev/null", "--fault", "Get-Printers=close"},
         "test-print-server: malformed fault \"Get-Printers=close\"."},
        {{"--fixture", "/dev/null", "--fault", "0x5001=status:x"},
         "test-print-server: malformed fault \"0x5001=status:x\"."},
        {{"--fixture", "/dev/null", "--fault", "Rode-Rir=close@0"},
         "test-print-server: malformed fault \"Rode-Rir=close@0\"."},
        {{"--fixture", "/dev/null", "--fault", "Rode-Rir=http:200"},
         "test-print-server: malformed fault \"Rode-Rir=http:200\"."},
        {{"--fixture", "/dev/null", "--fault", "Get-Jobs=trickle:x"},
         "test-print-server: malformed fault \"Get-Jobs=trickle:x\"."},
        {{"--fixture", "/dev/null", "--port", "70000"},
         "test-print-server: --port wants a number from 0 to 65535, not \"70000\"."},
        {{"--fixture", "/nonexistent/fixture"},
         "test-print-server: cannot read the fixture /nonexistent/fixture."},
        {{"--fixture", "/dev/null", "extra"}, "test-print-server: unexpected argument \"extra\"."},
    };
    for (const auto& [arguments, message] : kCases) {
        std::vector<std::string> argv = {server};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto result = testing_support::run_program(argv, "", {}, 30);
        EXPECT_EQ(1, result.status) << message;
        // Only the first line is compared; when there is no newline, find gives npos and the whole
        // text is used.
        EXPECT_EQ(message, result.err.substr(0, result.err.find('\n'))) << result.err;
        EXPECT_EQ("", result.out);
    }
    auto help = testing_support::run_program({server, "--help"}, "", {}, 30);
    EXPECT_EQ(0, help.status);
    // A result of 0 from find means the usage text starts standard output.
    EXPECT_EQ(0u, help.out.find("Usage: test-print-server --fixture FILE")) << help.out;
}

}  // namespace
