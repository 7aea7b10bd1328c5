// quillan-bin against a real CUPS scheduler: the listing shows its real held jobs, the standard
// Set-Job-Attributes stores the typed name whole, and the vendor requests, which that scheduler
// does not know, end the run cleanly.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <string>
#include <vector>

#include "connection.h"
#include "job-attribute-map.h"
#include "job-operations.h"
#include "test-support.h"
#include "vocabulary.h"

namespace {

using testing_support::RunResult;
using testing_support::scheduler_address;
using testing_support::scheduler_env;
using testing_support::submit_held_job;

RunResult run_console(const std::string& input, const std::string& user_name = "operator") {
    auto env = scheduler_env(user_name);
    env["LC_ALL"] = "C";
    return testing_support::run_program({testing_support::bin_dir() + "/quillan-bin"}, input, env);
}

// A connection of this test process to the scheduler, acting as the user.
ConnectionHolder connect_as(const std::string& user_name) {
    ConnectionSettings settings;
    settings.user_name = user_name;
    settings.server_name = scheduler_address();
    return ConnectionHolder(connect_to_server(settings));
}

// The row of a listed job, up to its size: id, owner and name in their columns.
std::string row_start(int job_id, const std::string& owner, const std::string& name) {
    char row[256];
    std::snprintf(row, sizeof row, "\n    %-7d %-21.21s %-24.24s ", job_id, owner.c_str(),
                  name.c_str());
    return row;
}

TEST(RealSchedulerConsole, ListsTheRealHeldJobs) {
    int first = submit_held_job("alice", "Quarterly figures");
    int second = submit_held_job("bob", "A title longer than twenty-four bytes");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);

    // Job 0 does not exist: the run ends after the listing with the scheduler's refusal.
    RunResult run = run_console("0\n");
    EXPECT_EQ(255, run.status);
    EXPECT_EQ(0u, run.out.find("\n    Job ID  Owner ")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(row_start(first, "alice", "Quarterly figures")))
        << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find(row_start(second, "bob", "A title longer than twenty-four bytes")))
        << run.out;
    EXPECT_EQ(0u, run.err.rfind("Error while requesting: ", 0)) << run.err;
}

TEST(RealSchedulerConsole, StoresTheTypedNameThenTheVendorRequestFails) {
    int job = submit_held_job("operator", "placeholder");
    ASSERT_GT(job, 0);
    {
        // Label the job and take its name away, as the labelling server leaves a job that came
        // without one.
        ConnectionHolder connection = connect_as("operator");
        ASSERT_TRUE(connection) << cupsLastErrorString();
        JobAttributeMap label;
        label.set(attr::MAC_JOB_MAC, "s2:c1");
        label.set(attr::JOB_NAME, "");
        ASSERT_TRUE(set_job_attributes(connection.get(), OP_SET_JOB_ATTRIBUTES, job, label));
    }

    const std::string typed = "Annual \"Q3\" report, final=yes";
    const std::string id = std::to_string(job);
    RunResult run = run_console(id + "\n" + typed + "\n7\n555\nWP\na^b\n");
    EXPECT_EQ(255, run.status);
    std::string after_prompt = run.out.substr(run.out.find("Choose job ID to mark: "));
    EXPECT_EQ(
        "Choose job ID to mark: Setting Job MAC attributes...\n"
        "Attribute with name 'job-name' not defined.\n"
        "Enter name for job with ID " +
            id +
            ": Enter MAC inventory number: Enter job owner phone: Enter workplace ID: "
            "Enter distribution list, addresses separated by '^': ",
        after_prompt);
    EXPECT_EQ(0u, run.err.rfind("Error while requesting: ", 0)) << run.err;
    EXPECT_EQ(run.err.size() - 1, run.err.find('\n')) << "one line: " << run.err;

    ConnectionHolder connection = connect_as("operator");
    ASSERT_TRUE(connection) << cupsLastErrorString();
    JobAttributeMap stored;
    ASSERT_EQ(0, fetch_job_attributes(connection.get(), OP_GET_JOB_ATTRIBUTES, job, stored));
    ASSERT_NE(nullptr, stored.find(attr::JOB_NAME));
    EXPECT_EQ(typed, *stored.find(attr::JOB_NAME));
    ASSERT_NE(nullptr, stored.find(attr::JOB_STATE));
    EXPECT_EQ("4", *stored.find(attr::JOB_STATE));
    EXPECT_FALSE(stored.contains(attr::MAC_INV_NUM));
}

}  // namespace
