// The search for derived jobs and the wait around it, called directly on a connection to the
// stand-in server; the pause between polls is replaced so that no test sleeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "console-test-support.h"
#include "job-check.h"
#include "marking-flow.h"
#include "request-exchange.h"

namespace {

using namespace console_test;
using testing_support::ServerOptions;

void no_pause() {}

// What the wait promises the operator: at most 30 polls, a second apart.
constexpr int kPolls = 30;

// Jobs whose origin is 42, some of which do not count as derived jobs of 42, and jobs whose
// origin is 0 or negative, which never count.
const char* const kDerivedJobs = R"(
job
job-id integer 42
job-state enum 9
job
mac-job-origin integer 42
job-state enum 3
job-id integer 50
job
job-id integer 51
mac-job-origin integer 42
job
job-id integer 52
mac-job-origin integer 0
job
job-id integer 53
mac-job-origin integer -1
job
mac-job-origin integer 42
job
job-id integer 54
mac-job-origin enum 42
job
job-id enum 55
mac-job-origin integer 42
job
job-id integer 56
mac-job-origin integer 43
job
job-id integer 0
mac-job-origin integer 42
)";

class DerivedJobs : public testing::Test {
  protected:
    void start(const std::string& fixture, std::vector<std::string> faults = {}) {
        ServerOptions options;
        options.fixture = fixture;
        options.faults = std::move(faults);
        server_ = std::make_unique<TestServer>(options);
        connection_ = connect_console(*server_);
        console_.connection = connection_.get();
    }

    std::unique_ptr<TestServer> server_;
    ConnectionHolder connection_;
    ConsoleContext console_;
};

TEST_F(DerivedJobs, OnePollFindsEachDerivedJobOnce) {
    start(kDerivedJobs);
    std::vector<int> ids;
    collect_derived_jobs(console_, 42, ids);
    EXPECT_EQ((std::vector<int>{50, 51}), ids);
    collect_derived_jobs(console_, 42, ids);
    EXPECT_EQ((std::vector<int>{50, 51}), ids);

    // Ids found earlier stay first.
    std::vector<int> earlier{51};
    collect_derived_jobs(console_, 42, earlier);
    EXPECT_EQ((std::vector<int>{51, 50}), earlier);

    for (int marked : {0, -1}) {
        std::vector<int> none;
        collect_derived_jobs(console_, marked, none);
        EXPECT_TRUE(none.empty()) << "marked job " << marked;
    }

    // Every poll asks the whole server for the two attributes it reads, and nothing else.
    auto requests = server_->requests();
    ASSERT_EQ(5u, requests.size());
    auto poll = attributes_of_group(requests[0], GROUP_OPERATION);
    EXPECT_EQ(GET_JOBS, requests[0].operation);
    EXPECT_EQ("/", requests[0].resource);
    EXPECT_EQ(
        (std::vector<Attribute>{{"printer-uri", 0x45, {"ipp://localhost/"}},
                                {"requested-attributes", 0x44, {"job-id", "mac-job-origin"}}}),
        std::vector<Attribute>(poll.begin() + 2, poll.end()));
}

TEST_F(DerivedJobs, TwoKnownJobsEndTheWaitAfterOnePoll) {
    start(kDerivedJobs);
    EXPECT_EQ((std::vector<int>{50, 51}), wait_for_derived_jobs(console_, 42, no_pause));
    EXPECT_EQ(1, count_operation(server_->requests(), GET_JOBS));
}

// A single derived job does not end the wait: all polls are made, and a poll that fails is
// reported on its own line and counts all the same.
TEST_F(DerivedJobs, OneDerivedJobWaitsForAllPolls) {
    start("job\njob-id integer 7\nmac-job-origin integer 42\njob\njob-id integer 8\n",
          {"Get-Jobs=status:0x0500@3", "Get-Jobs=status:0x0400@30"});
    int pauses = 0;
    static int* counter = nullptr;
    counter = &pauses;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    report_derived_jobs(console_, 42, [] { ++*counter; });
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ("Derived Jobs:\nDerived Job ID's: 7\n", out);
    EXPECT_EQ(kPolls, pauses);
    EXPECT_EQ(kPolls, count_operation(server_->requests(), GET_JOBS));
    EXPECT_EQ(2, std::count(err.begin(), err.end(), '\n')) << err;
}

// Whatever the server does, the wait ends at its deadline: each poll has only what is left of
// it. Bounds of a second or two and a wait of three stand for the real ones.
TEST_F(DerivedJobs, WaitEndsAtItsDeadlineWhateverTheServerDoes) {
    using namespace std::chrono_literals;
    for (const char* fault : {"Get-Jobs=silent", "Get-Jobs=trickle:50"}) {
        SCOPED_TRACE(fault);
        start(kDerivedJobs, {fault});
        connection_->set_bounds({1000ms, 2000ms});
        testing::internal::CaptureStderr();
        auto begin = std::chrono::steady_clock::now();
        std::vector<int> ids = wait_for_derived_jobs(console_, 42, no_pause, 3000ms);
        auto took = std::chrono::steady_clock::now() - begin;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ids.empty());
        // A ceiling far above the deadline, not a speed goal: without it the wait takes 30
        // polls of a whole request bound each.
        EXPECT_LT(took, 10s);
        int polls = count_operation(server_->requests(), GET_JOBS);
        EXPECT_GE(polls, 1);
        EXPECT_LE(polls, 3);
        // One line for each poll that went without an answer.
        EXPECT_EQ(polls, std::count(err.begin(), err.end(), '\n')) << err;
    }
}

TEST_F(DerivedJobs, NothingFoundReportsTheHeadingAlone) {
    start("job\njob-id integer 42\n");
    testing::internal::CaptureStdout();
    report_derived_jobs(console_, 42, no_pause);
    EXPECT_EQ("Derived Jobs:\nDerived Job ID's:\n", testing::internal::GetCapturedStdout());
}

// Without a connection no step asks anything: the library must not be left to open one of its
// own to its default server.
TEST(StepsWithoutConnection, NothingReachesTheDefaultServer) {
    std::vector<int> ids;
    EXPECT_TRUE(requests_without_connection([&](const ConsoleContext& console) {
                    collect_derived_jobs(console, 42, ids);
                }).empty());
    EXPECT_TRUE(ids.empty());

    EXPECT_TRUE(requests_without_connection([](const ConsoleContext& console) {
                    MarkingRecord record;
                    EXPECT_FALSE(check_and_enter_job(console, 42, record));
                }).empty());

    testing::internal::CaptureStdout();
    EXPECT_TRUE(requests_without_connection([](const ConsoleContext& console) {
                    EXPECT_FALSE(mark_job(console, 42, MarkingRecord{}));
                }).empty());
    testing::internal::GetCapturedStdout();
}

}  // namespace
