// The harness every end-to-end test starts its programs with: a fault here shows up as a hung
// or flaky test anywhere else, so its traps are checked on their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "process-run.h"

namespace {

using testing_support::ChildProcess;
using testing_support::run_program;

// More than any pipe holds: a harness that fed the input before reading the outputs would hang.
TEST(ProcessRun, FeedsTheInputWhileDrainingBothOutputs) {
    std::string input;
    for (int i = 0; input.size() < (1u << 20); ++i) {
        input += "line " + std::to_string(i) + "\n";
    }
    auto run =
        run_program({"sh", "-c", "cat; cat /dev/zero | head -c 300000 >&2; exit 4"}, input, {}, 60);
    EXPECT_EQ(4, run.status);
    EXPECT_TRUE(input == run.out) << "output of " << run.out.size() << " bytes";
    EXPECT_EQ(std::string(300000, '\0'), run.err);
}

TEST(ProcessRun, AppliesTheEnvironmentChanges) {
    setenv("PROCESS_RUN_KEPT", "kept", 1);
    setenv("PROCESS_RUN_REMOVED", "there", 1);
    setenv("PROCESS_RUN_REPLACED", "old", 1);
    auto run = run_program({"sh", "-c",
                            "echo \"$PROCESS_RUN_KEPT ${PROCESS_RUN_REMOVED-unset} "
                            "$PROCESS_RUN_REPLACED $PROCESS_RUN_ADDED\""},
                           "",
                           {{"PROCESS_RUN_REMOVED", std::nullopt},
                            {"PROCESS_RUN_REPLACED", "new"},
                            {"PROCESS_RUN_ADDED", "added"}});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("kept unset new added\n", run.out);
}

TEST(ProcessRun, KillsAProgramThatOutlastsItsTime) {
    auto run = run_program({"sh", "-c", "echo started; exec sleep 600"}, "", {}, 1);
    EXPECT_EQ(128 + SIGKILL, run.status);
    EXPECT_EQ("started\n", run.out);
}

TEST(ProcessRun, AProgramThatCannotRunEndsWith127AndSaysWhy) {
    auto run = run_program({"/nonexistent/program"});
    EXPECT_EQ(127, run.status);
    EXPECT_EQ("cannot run /nonexistent/program: No such file or directory\n", run.err);
}

// How a test learns what a server it started says first (its port), and still gets the rest.
TEST(ProcessRun, ReadsTheFirstLineApartFromTheRest) {
    ChildProcess program({"sh", "-c", "echo 1; echo 2; exit 3"});
    EXPECT_EQ("1", program.read_line(60));
    auto run = program.finish(60);
    EXPECT_EQ(3, run.status);
    EXPECT_EQ("2\n", run.out);
}

}  // namespace
