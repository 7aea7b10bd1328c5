// The send-and-judge step against a stand-in server that misbehaves on purpose, with bounds of a
// second or two: each misbehaviour ends the request with one text that says what happened, and
// the next request on the same connection works.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "connection.h"
#include "job-operations.h"
#include "request-exchange.h"
#include "test-connection.h"
#include "test-support.h"
#include "vocabulary.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ServerOptions;
using testing_support::TestServer;

constexpr const char* kJob = R"(job
job-id integer 42
job-uri uri "ipp://localhost/jobs/42"
job-name name "Quarterly report with a name long enough to make the answer take a while"
job-originating-user-name name "alice"
job-state enum 4
mac-job-mac text "s2:c1"
)";

// Short bounds for the test's own requests.
using testing_support::kShortBounds;

// The password the library's prompt is given, and how often it asked.
int password_prompts = 0;
const char* typed_password = nullptr;
const char* type_password(const char*, http_t*, const char*, const char*, void*) {
    ++password_prompts;
    return typed_password;
}

struct Attempt {
    RequestResult result;
    std::chrono::steady_clock::duration took;
};

Attempt fetch_job(ServerConnection* connection) {
    auto start = std::chrono::steady_clock::now();
    RequestResult result = send_and_judge(
        connection, new_job_request(OP_GET_JOB_ATTRIBUTES, 42, false), RESOURCE_ROOT);
    return {std::move(result), std::chrono::steady_clock::now() - start};
}

TEST(RequestExchange, EachMisbehaviourEndsTheRequestWithWhatHappened) {
    struct Case {
        std::string fault;  // on as many first Get-Job-Attributes as reach the server
        RequestOutcome outcome;
        std::string error;
        size_t requests;  // that reached the server for the first request
    };
    const std::string kSilence = "The server sent nothing for 1 second";
    const std::string kDeadline = "No whole answer within 2 seconds";
    // The request reached the server whole in each of the cases below whose answer then broke
    // off (answer_lost): the server may have done what it asked. An HTTP refusal is an answer.
    const Case kCases[] = {
        {"silent", RequestOutcome::answer_lost, kSilence, 1},
        {"headers", RequestOutcome::answer_lost, kSilence, 1},
        // A byte every 50 ms: the deadline comes within the HTTP head, where the library reads
        // alone; every 10 ms: within the body.
        {"trickle:50", RequestOutcome::answer_lost, kDeadline, 1},
        {"trickle:10", RequestOutcome::answer_lost, kDeadline, 1},
        {"http:301", RequestOutcome::no_answer, "The server answered with HTTP status 301", 1},
        {"http:307", RequestOutcome::no_answer, "The server answered with HTTP status 307", 1},
        {"http:500", RequestOutcome::no_answer, "The server answered with HTTP status 500", 1},
        // One upgrade to encryption, which the stand-in cannot do: the library says so.
        {"http:426", RequestOutcome::no_answer, "Encryption is not supported.", 1},
        // Three more tries with the typed credentials, then no more.
        {"http:401", RequestOutcome::no_answer, "The server refused the authentication", 4},
        {"close", RequestOutcome::answer_lost, "The server closed the connection", 1},
        {"truncate", RequestOutcome::answer_lost, "The answer was cut short", 1},
        {"garbage", RequestOutcome::answer_lost, "The answer is malformed", 1},
        {"status:0x0406:Job #42 does not exist.", RequestOutcome::error_status,
         "Job #42 does not exist.", 1},
        {"status:0x0406", RequestOutcome::error_status, "client-error-not-found", 1},
        // A quick trickle is a whole answer, and the connection it closes is opened again.
        {"trickle:1", RequestOutcome::success, "", 1},
    };
    cupsSetPasswordCB2(type_password, nullptr);
    typed_password = "wrong";
    for (const auto& [fault, outcome, error, requests] : kCases) {
        SCOPED_TRACE(fault);
        ServerOptions options;
        options.fixture = kJob;
        for (size_t i = 1; i <= requests; ++i) {
            options.faults.push_back("Get-Job-Attributes=" + fault + "@" + std::to_string(i));
        }
        TestServer server(options);
        ConnectionHolder connection = testing_support::connect_for_test(server.address());
        ASSERT_TRUE(connection) << cupsLastErrorString();

        Attempt first = fetch_job(connection.get());
        EXPECT_EQ(outcome, first.result.outcome);
        EXPECT_EQ(error, first.result.error);
        EXPECT_EQ(outcome == RequestOutcome::success, first.result.answer != nullptr);
        // A ceiling far above the bounds, not a speed goal: without them these requests wait
        // for a minute or for ever.
        EXPECT_LT(first.took, 10s);
        EXPECT_EQ(requests, server.requests().size());

        Attempt second = fetch_job(connection.get());
        EXPECT_EQ(RequestOutcome::success, second.result.outcome) << second.result.error;
        EXPECT_EQ(requests + 1, server.requests().size());
    }
    cupsSetPasswordCB2(nullptr, nullptr);
}

// The library's own authentication: the right password typed once carries the request, and
// goes with the requests after it.
TEST(RequestExchange, AuthenticatesWithTheTypedPassword) {
    ServerOptions options;
    options.fixture = kJob;
    options.faults = {"Get-Job-Attributes=basic-auth:secret"};
    TestServer server(options);
    ConnectionHolder connection = testing_support::connect_for_test(server.address());
    ASSERT_TRUE(connection);

    cupsSetPasswordCB2(type_password, nullptr);
    typed_password = "secret";
    password_prompts = 0;
    EXPECT_EQ(RequestOutcome::success, fetch_job(connection.get()).result.outcome);
    EXPECT_EQ(RequestOutcome::success, fetch_job(connection.get()).result.outcome);
    EXPECT_EQ(1, password_prompts);
    EXPECT_EQ(3u, server.requests().size());

    // Nothing typed: the request ends at once.
    ConnectionHolder other = testing_support::connect_for_test(server.address());
    typed_password = nullptr;
    RequestResult refused = fetch_job(other.get()).result;
    EXPECT_EQ("The authentication was canceled", refused.error);
    EXPECT_EQ(4u, server.requests().size());
    cupsSetPasswordCB2(nullptr, nullptr);
}

// The messages of the job operations fill in the text, with a period of their own only.
TEST(RequestExchange, MessagesAddNoSecondPeriod) {
    ServerOptions options;
    options.fixture = kJob;
    options.faults = {"Rode-Rir=status:0x0406:Job #42 does not exist.",
                      "Get-Job-Attributes=garbage"};
    TestServer server(options);
    ConnectionHolder connection = testing_support::connect_for_test(server.address());
    ASSERT_TRUE(connection);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(send_job_request(connection.get(), OP_RODE_RIR, 42, RESOURCE_JOBS));
    EXPECT_EQ("Error while requesting: Job #42 does not exist.\n",
              testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    JobAttributeMap map;
    EXPECT_EQ(-1, fetch_job_attributes(connection.get(), OP_GET_JOB_ATTRIBUTES, 42, map));
    EXPECT_EQ("Can not do request:\nThe answer is malformed\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ("a.b", without_final_period("a.b."));
    EXPECT_EQ("a.b", without_final_period("a.b"));
    EXPECT_EQ("", without_final_period("."));
}

// A deadline of the caller's cuts a request shorter than the bounds.
TEST(RequestExchange, CallersDeadlineComesFirst) {
    ServerOptions options;
    options.fixture = kJob;
    options.faults = {"Get-Job-Attributes=silent"};
    TestServer server(options);
    ConnectionHolder connection = testing_support::connect_for_test(server.address());
    ASSERT_TRUE(connection);
    connection->set_bounds({5000ms, 10000ms});
    RequestResult result =
        send_and_judge(connection.get(), new_job_request(OP_GET_JOB_ATTRIBUTES, 42, false),
                       RESOURCE_ROOT, RequestClock::now() + 1500ms);
    EXPECT_EQ("No whole answer within 2 seconds", result.error);
}

// Jobs whose attributes grow value by value (past the library's steps of eight), with separators
// between them and a multi-valued attribute first in a group and last in the answer: where a
// reader that drops attributes as it goes could lose or mix up values.
constexpr const char* kManyValuedJobs = R"(job
job-state-reasons keyword a b c d e f g h i j k l m n o p q
job-id integer 1
job-name name "one"
job
job-id integer 2
job-name name "two"
job-name name "two again"
job
job-id integer 3
mac-job-mac text "s1" "s2" "s3" "s4" "s5" "s6" "s7" "s8" "s9"
job
job-id integer 4 5
)";

IppHolder get_jobs_request() {
    IppHolder request(ippNewRequest(OP_GET_JOBS));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, attr::PRINTER_URI, nullptr,
                 GET_JOBS_PRINTER_URI);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, attr::REQUESTED_ATTRIBUTES,
                 nullptr, "all");
    return request;
}

// One line per attribute: group, name, value tag and every value.
std::string attribute_line(ipp_attribute_t* attribute) {
    char values[1024];
    ippAttributeString(attribute, values, sizeof values);
    const char* name = ippGetName(attribute);
    return std::to_string(ippGetGroupTag(attribute)) + " " + (name ? name : "(separator)") + " " +
           std::to_string(ippGetValueTag(attribute)) + " " + values;
}

// The consumer sees every attribute of a successful answer once, whole and in order: the
// same as the whole answer of the plain request.
TEST(RequestExchange, ConsumerSeesTheWholeAnswerAttributeByAttribute) {
    ServerOptions options;
    options.fixture = kManyValuedJobs;
    TestServer server(options);
    ConnectionHolder connection = testing_support::connect_for_test(server.address());
    ASSERT_TRUE(connection);

    RequestResult whole = send_and_judge(connection.get(), get_jobs_request(), RESOURCE_ROOT);
    ASSERT_EQ(RequestOutcome::success, whole.outcome) << whole.error;
    std::vector<std::string> want;
    for (ipp_attribute_t* attribute = ippFirstAttribute(whole.answer.get()); attribute != nullptr;
         attribute = ippNextAttribute(whole.answer.get())) {
        want.push_back(attribute_line(attribute));
    }
    ASSERT_EQ(14u, want.size());  // 2 operation attributes, 3 separators, 9 of the jobs

    std::vector<std::string> seen;
    RequestResult streamed = send_and_judge(
        connection.get(), get_jobs_request(), RESOURCE_ROOT,
        [&seen](ipp_attribute_t* attribute) { seen.push_back(attribute_line(attribute)); });
    EXPECT_EQ(RequestOutcome::success, streamed.outcome) << streamed.error;
    EXPECT_EQ(want, seen);
    ASSERT_TRUE(streamed.answer);
    EXPECT_EQ(nullptr, ippFirstAttribute(streamed.answer.get()));
}

// With a consumer, an answer is judged as without: the same outcome and text; an error status
// reaches the consumer not at all, and a cut-short answer shows as one.
TEST(RequestExchange, ConsumerChangesNoJudgement) {
    const std::string kFaults[] = {"truncate", "garbage", "close", "status:0x0500",
                                   "status:0x0400:No jobs for you."};
    for (const std::string& fault : kFaults) {
        SCOPED_TRACE(fault);
        ServerOptions options;
        options.fixture = kManyValuedJobs;
        options.faults = {"Get-Jobs=" + fault};
        TestServer server(options);
        ConnectionHolder connection = testing_support::connect_for_test(server.address());
        ASSERT_TRUE(connection);

        RequestResult whole = send_and_judge(connection.get(), get_jobs_request(), RESOURCE_ROOT);
        size_t seen = 0;
        RequestResult streamed = send_and_judge(connection.get(), get_jobs_request(), RESOURCE_ROOT,
                                                [&seen](ipp_attribute_t*) { ++seen; });
        EXPECT_NE(RequestOutcome::success, whole.outcome);
        EXPECT_EQ(whole.outcome, streamed.outcome);
        EXPECT_EQ(whole.error, streamed.error);
        EXPECT_FALSE(streamed.answer);
        if (whole.outcome == RequestOutcome::error_status) {
            EXPECT_EQ(0u, seen);
        }
    }
}

}  // namespace
