// The job request layer against the real CUPS scheduler of the real_scheduler fixture: the
// standard operations as that scheduler answers them, and the vendor operations it does not
// know. Every test submits its own held jobs, so the tests may run side by side.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "connection.h"
#include "hostile-values.h"
#include "job-attribute-map.h"
#include "job-operations.h"
#include "test-support.h"
#include "vocabulary.h"

namespace {

using testing_support::scheduler_address;
using testing_support::submit_held_job;

// A connection of this process to the scheduler, acting as the user.
ConnectionHolder connect_as(const std::string& user_name, bool encryption_required = false) {
    ConnectionSettings settings;
    settings.user_name = user_name;
    settings.server_name = scheduler_address();
    settings.encryption_required = encryption_required;
    return ConnectionHolder(connect_to_server(settings));
}

// EXPECT rather than ASSERT: a failed fetch still returns the map, possibly empty, and the
// caller's comparison then shows "<absent>".
JobAttributeMap fetch(ServerConnection* connection, int job_id) {
    JobAttributeMap map;
    EXPECT_EQ(0, fetch_job_attributes(connection, OP_GET_JOB_ATTRIBUTES, job_id, map));
    return map;
}

// "<absent>" keeps a missing attribute apart from any text the map can hold.
std::string value_of(const JobAttributeMap& map, const char* name) {
    const std::string* text = map.find(name);
    return text != nullptr ? *text : "<absent>";
}

TEST(RealSchedulerJobRequest, FetchesAHeldJobWithoutNamingAUser) {
    int job = submit_held_job("alice", "Held report");
    ASSERT_GT(job, 0);
    ConnectionHolder connection = connect_as("operator");
    ASSERT_TRUE(connection) << cupsLastErrorString();

    JobAttributeMap map = fetch(connection.get(), job);
    EXPECT_EQ(std::to_string(job), value_of(map, attr::JOB_ID));
    // The job was submitted held, and job-state 4 is pending-held in IPP.
    EXPECT_EQ("4", value_of(map, attr::JOB_STATE));
    EXPECT_EQ("Held report", value_of(map, attr::JOB_NAME));
    EXPECT_EQ("alice", value_of(map, attr::JOB_ORIGINATING_USER_NAME));
    // Keywords have no text: job-hold-until is there, but not in the map.
    EXPECT_FALSE(map.contains("job-hold-until"));
}

TEST(RealSchedulerJobRequest, SetsTheNameFromOptionTextsOnAnotherUsersJob) {
    int job = submit_held_job("alice", "Before");
    ASSERT_GT(job, 0);
    ConnectionHolder connection = connect_as("operator");
    ASSERT_TRUE(connection) << cupsLastErrorString();

    // One option text names two options; both must reach the job.
    EXPECT_TRUE(set_job_attributes(connection.get(), OP_SET_JOB_ATTRIBUTES, job,
                                   std::vector<std::string>{"job-name=After copies=2"}));
    JobAttributeMap map = fetch(connection.get(), job);
    EXPECT_EQ("After", value_of(map, attr::JOB_NAME));
    EXPECT_EQ("2", value_of(map, attr::COPIES));
    // Changing attributes leaves the hold in place.
    EXPECT_EQ("4", value_of(map, attr::JOB_STATE));
}

// bob changes his own job, setting each value and fetching it back in turn.
TEST(RealSchedulerJobRequest, StoresMapValuesWholeByteForByte) {
    int job = submit_held_job("bob", "placeholder");
    ASSERT_GT(job, 0);
    ConnectionHolder connection = connect_as("bob");
    ASSERT_TRUE(connection) << cupsLastErrorString();

    // Those that print as they are: the scheduler refuses names with control characters (a
    // tab too), and the map holds no empty text.
    for (const testing_support::HostileValue& value : testing_support::hostile_values()) {
        // Values printed with '?' hold control characters or a tab and are refused by the
        // scheduler, and an empty value cannot be read back from the map.
        if (value.printed != value.bytes || value.bytes.empty()) {
            continue;
        }
        // Each failure message names the value it was about.
        SCOPED_TRACE(testing::PrintToString(value.bytes));
        JobAttributeMap values;
        values.set(attr::JOB_NAME, value.bytes);
        EXPECT_TRUE(set_job_attributes(connection.get(), OP_SET_JOB_ATTRIBUTES, job, values));
        EXPECT_EQ(value.bytes, value_of(fetch(connection.get(), job), attr::JOB_NAME));
    }
}

TEST(RealSchedulerJobRequest, VendorOperationsAreRefusedWithOneErrorLine) {
    int job = submit_held_job("carol", "Vendor target");
    ASSERT_GT(job, 0);
    ConnectionHolder connection = connect_as("carol");
    ASSERT_TRUE(connection) << cupsLastErrorString();

    JobAttributeMap mac_values;
    mac_values.set(attr::MAC_INV_NUM, "7");
    // The lambdas capture the connection and the job by reference, so every request goes to the
    // same job on the same connection.
    const std::pair<const char*, std::function<bool()>> kRequests[] = {
        {"Rode-Rir",
         [&] { return send_job_request(connection.get(), OP_RODE_RIR, job, RESOURCE_JOBS); }},
        {"Set-Job-MAC-Attributes from texts",
         [&] {
             return set_job_attributes(connection.get(), OP_SET_JOB_MAC_ATTRIBUTES, job,
                                       std::vector<std::string>{"mac-inv-num=7"});
         }},
        {"Set-Job-MAC-Attributes from a map",
         [&] {
             return set_job_attributes(connection.get(), OP_SET_JOB_MAC_ATTRIBUTES, job,
                                       mac_values);
         }},
    };
    for (const auto& [what, request] : kRequests) {
        // Standard error is captured per request, so each check sees only that request's message.
        testing::internal::CaptureStderr();
        bool succeeded = request();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(succeeded) << what;
        // rfind from position 0 returns 0 only when the text begins with the prefix.
        EXPECT_EQ(0u, err.rfind("Error while requesting: ", 0)) << what << ": " << err;
        // The first newline is the last byte only when the message is exactly one line that ends
        // in a newline.
        EXPECT_EQ(err.size() - 1, err.find('\n')) << what << ": one line: " << err;
    }
    // The connection still serves, and the job is as it was.
    JobAttributeMap map = fetch(connection.get(), job);
    // None of the refused requests changed the job's state or gave it the vendor attribute.
    EXPECT_EQ("4", value_of(map, attr::JOB_STATE));
    EXPECT_FALSE(map.contains(attr::MAC_INV_NUM));
}

// No job with id 999999 is expected to exist on the fixture's scheduler.
TEST(RealSchedulerJobRequest, FetchOfAnUnknownJobFailsAndLeavesTheMap) {
    ConnectionHolder connection = connect_as("operator");
    ASSERT_TRUE(connection) << cupsLastErrorString();
    JobAttributeMap map;
    map.set(attr::JOB_NAME, "kept");

    testing::internal::CaptureStderr();
    int result = fetch_job_attributes(connection.get(), OP_GET_JOB_ATTRIBUTES, 999999, map);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(-1, result);
    EXPECT_EQ(0u, err.rfind("Error while requesting: ", 0)) << err;
    // On failure the map keeps its one entry and its value.
    EXPECT_EQ(1u, map.size());
    EXPECT_EQ("kept", value_of(map, attr::JOB_NAME));
}

TEST(RealSchedulerJobRequest, WorksOverARequiredEncryptedConnection) {
    int job = submit_held_job("dave", "Sealed");
    ASSERT_GT(job, 0);
    // true asks connect_to_server to require encryption.
    ConnectionHolder connection = connect_as("dave", true);
    // The mode is process-wide; later tests of this process connect in the clear again.
    cupsSetEncryption(HTTP_ENCRYPTION_IF_REQUESTED);
    // Asserting only after the mode is reset means a failed connection cannot leave it set for the
    // tests that follow.
    ASSERT_TRUE(connection) << cupsLastErrorString();
    // The connection to the scheduler itself is encrypted, not just asked to be.
    EXPECT_TRUE(httpIsEncrypted(connection->http()));

    JobAttributeMap renamed;
    renamed.set(attr::JOB_NAME, "Sealed and renamed");
    EXPECT_TRUE(set_job_attributes(connection.get(), OP_SET_JOB_ATTRIBUTES, job, renamed));
    EXPECT_EQ("Sealed and renamed", value_of(fetch(connection.get(), job), attr::JOB_NAME));
}

}  // namespace
