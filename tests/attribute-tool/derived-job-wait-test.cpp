// vesker -m -w: the wait for the derived jobs after the mark, the console's own wait, and what a
// script reads from it: a derived-job-id line for each job found and the status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "command-dispatch.h"
#include "connection.h"
#include "test-connection.h"
#include "test-support.h"
#include "vesker-run.h"

using testing_support::connect_for_test;
using testing_support::ServerOptions;
using testing_support::TestServer;
using vesker_test::describe;
using vesker_test::kMark42;
using vesker_test::kSetMac42;
using vesker_test::run_vesker;

namespace {

const char* const kFixture = vesker_test::kJob42Fixture;

const std::string kPoll = "0x000A /";

void no_pause() {}

// What the wait promises a script: at most 30 polls, a second apart.
constexpr int kPolls = 30;

// The built program with its real one-second pause: the server derives both jobs at once, so
// the first poll finds them, in the order the server lists them, and ends the wait.
TEST(VeskerWait, TwoDerivedJobsArePrintedInTheServersOrder) {
    const std::vector<std::vector<std::string>> kRuns = {
        {"-m", "-w", "42"},
        {"-s", "--mark", "--wait", "42", "mac-inv-num=1"},
    };
    for (const auto& arguments : kRuns) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        ServerOptions options;
        options.fixture = kFixture;
        TestServer server(options);
        auto begin = std::chrono::steady_clock::now();
        auto run = run_vesker(arguments, server.client_env());
        // The one poll comes a second after the mark; nothing here is faster than that.
        EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("derived-job-id=43\nderived-job-id=44\n", run.out);
        EXPECT_EQ("", run.err);
        std::vector<std::string> requests = describe(server.requests());
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(kMark42, requests[requests.size() - 2]);
        EXPECT_EQ(kPoll, requests.back());
    }
}

// A failed mark has nothing to wait for; a lost answer settled as marked is a mark like any.
TEST(VeskerWait, OnlyASuccessfulMarkIsFollowedByTheWait) {
    ServerOptions options;
    options.fixture = kFixture;
    TestServer server(options);
    auto run = run_vesker({"-m", "-w", "99"}, server.client_env());
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("Error while requesting: client-error-not-found.\n", run.err);
    EXPECT_EQ((std::vector<std::string>{"0x5001 /jobs ipp://localhost/jobs/99 by=operator"}),
              describe(server.requests()));

    options.faults = {"Rode-Rir=truncate"};
    TestServer lost(options);
    run = run_vesker({"-m", "-w", "42"}, lost.client_env());
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("derived-job-id=43\nderived-job-id=44\n", run.out);
    EXPECT_EQ(
        "The answer to the marking request was lost (The answer was cut short), but the server "
        "shows job 42 marked.\n",
        run.err);
}

// The run's own steps in this process, with a pause that returns at once: all the polls of the
// wait are made when fewer than two jobs appear, and a poll that fails has its own line and
// counts all the same.
TEST(VeskerWait, FewerThanTwoDerivedJobsEndWithOneLine) {
    struct Case {
        int derive_count;
        std::vector<std::string> faults;
        int status;
        std::string out;
        std::string err;
        int polls;
    };
    const std::string kFewer = "Job 42 got fewer than two derived jobs within the wait.\n";
    // The poll's failure in the words of vesker's other request errors.
    const std::string kFailed = "Error while requesting: server-error-internal-error.\n";
    const Case kCases[] = {
        {1, {}, 1, "derived-job-id=43\n", kFewer, kPolls},
        {0, {}, 1, "", kFewer, kPolls},
        {1, {"Get-Jobs=status:0x0500@3"}, 1, "derived-job-id=43\n", kFailed + kFewer, kPolls},
        // A failed poll does not end the wait: the next one finds both.
        {2, {"Get-Jobs=status:0x0500@1"}, 0, "derived-job-id=43\nderived-job-id=44\n", kFailed, 2},
    };
    for (const auto& [derive_count, faults, status, out, err, polls] : kCases) {
        SCOPED_TRACE(testing::Message()
                     << derive_count << " derived, faults " << testing::PrintToString(faults));
        ServerOptions options;
        options.fixture = kFixture;
        options.derive_count = derive_count;
        options.faults = faults;
        TestServer server(options);
        // The programs' own bounds: the wait is what is tested, not a stalled request.
        ConnectionHolder connection =
            connect_for_test(server.address(), "operator", RequestBounds{});
        ASSERT_TRUE(connection) << cupsLastErrorString();
        RunSettings settings;
        settings.job_id = 42;
        settings.mark = true;
        settings.wait = true;

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = dispatch_operations(connection.get(), settings, {}, no_pause);
        std::fflush(stdout);
        EXPECT_EQ(out, testing::internal::GetCapturedStdout());
        EXPECT_EQ(err, testing::internal::GetCapturedStderr());
        EXPECT_EQ(status, result);
        std::vector<std::string> requests = describe(server.requests());
        EXPECT_EQ(1 + polls, static_cast<int>(requests.size()));
        EXPECT_EQ(polls, std::count(requests.begin(), requests.end(), kPoll));
    }
}

}  // namespace
