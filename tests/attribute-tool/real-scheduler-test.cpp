// vesker against a real CUPS scheduler: the standard operations work on a real held job, and
// the vendor operations, which that scheduler does not know, fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "test-support.h"
#include "vesker-run.h"

using testing_support::scheduler_env;
using testing_support::submit_held_job;
using vesker_test::run_vesker;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool has_line(const std::string& text, const std::string& line) {
    auto lines = lines_of(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(RealScheduler, QueriesAHeldJob) {
    int job = submit_held_job("operator", "vesker probe", {"-n", "2"});
    ASSERT_GT(job, 0);
    std::string id = std::to_string(job);

    auto all = run_vesker({id}, scheduler_env());
    ASSERT_EQ(0, all.status) << all.err;
    EXPECT_EQ("", all.err);
    EXPECT_TRUE(has_line(all.out, "job-id=" + id)) << all.out;
    EXPECT_TRUE(has_line(all.out, "job-state=4")) << all.out;  // pending-held
    EXPECT_TRUE(has_line(all.out, "job-name=vesker probe")) << all.out;
    EXPECT_TRUE(has_line(all.out, "copies=2")) << all.out;
    // Every line is name=value, and keywords (job-state-reasons) have no text.
    for (const std::string& line : lines_of(all.out)) {
        EXPECT_NE(std::string::npos, line.find('=')) << line;
        EXPECT_NE(0u, line.rfind("job-state-reasons=", 0)) << line;
    }

    // Selecting keeps the scheduler's own order, whatever the order of the names.
    auto some = run_vesker({id, "job-name", "copies", "job-state"}, scheduler_env());
    ASSERT_EQ(0, some.status) << some.err;
    auto expected = lines_of(some.out);
    std::vector<std::string> in_full_order;
    for (const std::string& line : lines_of(all.out)) {
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) {
            in_full_order.push_back(line);
        }
    }
    EXPECT_EQ(3u, expected.size()) << some.out;
    EXPECT_EQ(in_full_order, expected);
}

TEST(RealScheduler, SetsTheJobNameAndReadsItBack) {
    int job = submit_held_job("operator", "before");
    ASSERT_GT(job, 0);
    std::string id = std::to_string(job);

    auto set = run_vesker({"-s", id, "job-name='after rename'"}, scheduler_env());
    EXPECT_EQ(0, set.status) << set.err;
    EXPECT_EQ("", set.out + set.err);

    auto query = run_vesker({"-j", id, "job-name"}, scheduler_env());
    EXPECT_EQ(0, query.status) << query.err;
    EXPECT_EQ("job-name=after rename\n", query.out);
}

// The scheduler keeps whatever integer it is sent: a value that is not a whole number within 32
// bits never reaches it, and the job keeps the values it had. Whole numbers are stored as typed.
TEST(RealScheduler, StoresIntegersOnlyWhenTheyAreWholeNumbers) {
    int job = submit_held_job("operator", "integers", {"-n", "2", "-q", "50"});
    ASSERT_GT(job, 0);
    std::string id = std::to_string(job);

    for (const char* value : {"copies=abc", "copies=12abc", "copies=0x10", "copies=4294967297",
                              "job-priority=lots", "job-name=\"unterminated"}) {
        SCOPED_TRACE(value);
        auto set = run_vesker({"-s", id, value}, scheduler_env());
        EXPECT_EQ(1, set.status);
        EXPECT_EQ(0u, set.err.rfind(std::string("Error while parsing options: ") + value, 0))
            << set.err;
    }
    auto unchanged = run_vesker({id, "copies", "job-priority", "job-name"}, scheduler_env());
    EXPECT_EQ(0, unchanged.status) << unchanged.err;
    EXPECT_TRUE(has_line(unchanged.out, "copies=2")) << unchanged.out;
    EXPECT_TRUE(has_line(unchanged.out, "job-priority=50")) << unchanged.out;
    EXPECT_TRUE(has_line(unchanged.out, "job-name=integers")) << unchanged.out;

    auto set = run_vesker({"-s", id, "copies=3", "job-priority=20"}, scheduler_env());
    EXPECT_EQ(0, set.status) << set.err;
    auto changed = run_vesker({id, "copies", "job-priority"}, scheduler_env());
    EXPECT_TRUE(has_line(changed.out, "copies=3")) << changed.out;
    EXPECT_TRUE(has_line(changed.out, "job-priority=20")) << changed.out;
}

TEST(RealScheduler, VendorOperationsFailCleanly) {
    int job = submit_held_job("operator", "vendor");
    ASSERT_GT(job, 0);
    std::string id = std::to_string(job);

    // The scheduler's own text already ends in a period, and the message adds no second one.
    const std::string kMacRefused = "Error while requesting: 0x5000 not supported.\n";
    const std::string kMarkRefused = "Error while requesting: 0x5001 not supported.\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> kRuns = {
        {{"-s", id, "mac-inv-num=5"}, kMacRefused},
        {{"-m", id}, kMarkRefused},
        {{"-s", "-m", id, "mac-inv-num=5"}, kMacRefused + kMarkRefused},
    };
    for (const auto& [arguments, err] : kRuns) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        auto run = run_vesker(arguments, scheduler_env());
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(err, run.err);
    }

    // The job is still there, untouched.
    auto query = run_vesker({id, "job-state", "mac-inv-num"}, scheduler_env());
    EXPECT_EQ(0, query.status) << query.err;
    EXPECT_EQ("job-state=4\n", query.out);
}

}  // namespace
