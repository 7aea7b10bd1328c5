// A third-party client: Debian's ipptool runs its own test files against the stand-in server.
#include <gtest/gtest.h>

#include "ipp-test-client.h"
#include "test-support.h"

using testing_support::TestServer;

namespace {

// Job 7 is held (state 4) and job 9 is completed (state 9), so both the completed and the
// not-completed selection find a job.
const char kFixture[] = R"(job
job-id integer 7
job-uri uri ipp://localhost/jobs/7
job-printer-uri uri ipp://localhost/printers/secure-laser
job-name name "Site survey"
job-originating-user-name name anna
job-k-octets integer 12
job-state enum 4
job-state-reasons keyword job-hold-until-specified job-incoming
mac-job-mac text "s2:c1,c3"
job
job-id integer 9
job-uri uri ipp://localhost/jobs/9
job-name name Done
job-state enum 9
)";

TEST(ServerWithIpptool, AnswersGetJobsAndGetJobAttributes) {
    TestServer server(options_for(kFixture));
    // The URI carries the port the server chose; the fixture's own URIs name only localhost.
    std::string uri = "ipp://127.0.0.1:" + std::to_string(server.port()) + "/printers/secure-laser";
    struct Case {
        const char* file;
        std::vector<std::string> passed;  // test names ipptool reports as passed
    };
    // Each name listed must be reported as passed by ipptool.
    const Case kCases[] = {
        {"get-jobs.test", {"Get-Jobs of the jobs not completed", "Get-Jobs of the completed jobs"}},
        {"get-job-attributes.test",
         {"Get-Job-Attributes by job-uri", "Get-Job-Attributes by printer-uri and job-id",
          "Get-Job-Attributes of a job that does not exist"}},
    };
    for (const auto& [file, passed] : kCases) {
        // HOME points nowhere so that no user settings apply, and LC_ALL=C keeps the report text
        // stable for the searches below.
        auto result = testing_support::run_program(
            {"ipptool", "-tv", uri, std::string(IPPTOOL_TEST_DIR) + "/" + file}, "",
            {{"HOME", "/nonexistent"}, {"LC_ALL", "C"}}, 60);
        EXPECT_EQ(0, result.status) << result.out << result.err;
        EXPECT_EQ(std::string::npos, result.out.find("[FAIL]")) << result.out;
        for (const std::string& name : passed) {
            // The report line is the test name indented by four spaces and followed by a space;
            // [PASS] is searched for only up to that line's end, or to the end of the output if no
            // newline follows.
            size_t line = result.out.find("    " + name + " ");
            ASSERT_NE(std::string::npos, line) << name << "\n" << result.out;
            size_t end = result.out.find('\n', line);
            EXPECT_NE(std::string::npos, result.out.substr(line, end - line).find("[PASS]"))
                << result.out.substr(line, end - line);
        }
    }
    // What ipptool sent is what the log shows: five requests, the job named as it named it.
    std::vector<testing_support::LoggedRequest> requests = server.requests();
    // Two Get-Jobs from the first file and three Get-Job-Attributes from the second make five;
    // request 2 is the first of the three, the one by job-uri.
    ASSERT_EQ(5u, requests.size());
    EXPECT_EQ(IPP_OP_GET_JOBS, requests[0].operation);
    EXPECT_EQ("/printers/secure-laser", requests[0].resource);
    // Checked before the dereference below, so a missing job-uri fails the test here.
    ASSERT_NE(nullptr, requests[2].find("job-uri"));
    EXPECT_EQ(std::vector<std::string>{"ipp://localhost/jobs/7"},
              requests[2].find("job-uri")->values);
}

}  // namespace
