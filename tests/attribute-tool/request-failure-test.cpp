// How vesker's requests fail: one line on standard error per failed request, status 1, and the
// requests after a failed one still sent.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "answer-peer.h"
#include "command-dispatch.h"
#include "connection.h"
#include "ipp-bytes.h"
#include "test-connection.h"
#include "test-support.h"
#include "vesker-run.h"

using testing_support::connect_for_test;
using testing_support::ServerOptions;
using testing_support::TestServer;
using vesker_test::describe;
using vesker_test::kMark42;
using vesker_test::kQuery42;
using vesker_test::kSet42;
using vesker_test::kSetMac42;
using vesker_test::run_vesker;

namespace {

const char* const kFixture = vesker_test::kJob42Fixture;

// A run of vesker against a server with the faults: its status, its one line per failure on
// standard error, nothing on standard output, and the requests the server received.
struct FaultCase {
    std::vector<std::string> faults;
    std::vector<std::string> arguments;
    int status;
    std::string err;
    std::vector<std::string> requests;
};

void expect_runs(const std::vector<FaultCase>& cases) {
    for (const auto& [faults, arguments, status, err, requests] : cases) {
        SCOPED_TRACE(testing::PrintToString(faults) + " vesker " +
                     testing::PrintToString(arguments));
        ServerOptions options;
        options.fixture = kFixture;
        options.faults = faults;
        TestServer server(options);
        auto run = run_vesker(arguments, server.client_env());
        EXPECT_EQ(status, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(err, run.err);
        EXPECT_EQ(requests, describe(server.requests()));
    }
}

TEST(RequestFailure, OneLinePerFailedRequest) {
    const std::string kNotFound = "Error while requesting: client-error-not-found.\n";
    const std::string kClosed = "Can not do request: The server closed the connection.\n";
    const std::vector<FaultCase> kCases = {
        // An unknown job: the server's error status, for each of the three requests.
        {{}, {"99"}, 1, kNotFound, {"0x0009 / ipp://localhost/jobs/99"}},
        {{},
         {"-s", "99", "job-name=x"},
         1,
         kNotFound,
         {"0x0014 /jobs ipp://localhost/jobs/99 by=operator job-name=name:x"}},
        {{}, {"-m", "99"}, 1, kNotFound, {"0x5001 /jobs ipp://localhost/jobs/99 by=operator"}},
        // Up to successful-ok-conflicting-attributes an answer succeeds; above, it fails.
        {{"Get-Job-Attributes=status:2"}, {"42"}, 0, "", {kQuery42}},
        {{"Set-Job-Attributes=status:1"},
         {"-s", "42", "job-name=x"},
         0,
         "",
         {kSet42 + " job-name=name:x"}},
        {{"Get-Job-Attributes=status:3"},
         {"42"},
         1,
         "Error while requesting: successful-ok-ignored-subscriptions.\n",
         {kQuery42}},
        // No answer at all.
        {{"Get-Job-Attributes=close"}, {"42"}, 1, kClosed, {kQuery42}},
        {{"Get-Job-Attributes=truncate"},
         {"42"},
         1,
         "Can not do request: The answer was cut short.\n",
         {kQuery42}},
        // A failed request stops neither the next set nor the mark.
        {{"Set-Job-Attributes=status:0x0400"},
         {"-s", "-m", "42", "job-name=x", "mac-inv-num=1"},
         1,
         "Error while requesting: client-error-bad-request.\n",
         {kSet42 + " job-name=name:x mac-inv-num=name:1", kSetMac42 + " mac-inv-num=name:1",
          kMark42}},
        {{"Set-Job-Attributes=close"},
         {"-s", "42", "job-name=x", "mac-inv-num=1"},
         1,
         kClosed,
         {kSet42 + " job-name=name:x mac-inv-num=name:1", kSetMac42 + " mac-inv-num=name:1"}},
        {{"Set-Job-MAC-Attributes=status:0x0406"},
         {"-s", "-m", "42", "mac-inv-num=1"},
         1,
         kNotFound,
         {kSetMac42 + " mac-inv-num=name:1", kMark42}},
        {{"Set-Job-Attributes=status:0x0400", "Set-Job-MAC-Attributes=status:0x0400",
          "Rode-Rir=status:0x0406"},
         {"-s", "-m", "42", "job-name=x", "mac-inv-num=1"},
         1,
         "Error while requesting: client-error-bad-request.\n"
         "Error while requesting: client-error-bad-request.\n" +
             kNotFound,
         {kSet42 + " job-name=name:x mac-inv-num=name:1", kSetMac42 + " mac-inv-num=name:1",
          kMark42}},
    };
    expect_runs(kCases);
}

// The marking request went out whole and its answer was lost: the server may have marked the
// job all the same. It is asked once whether the job is marked now, and the answer decides.
TEST(RequestFailure, LostMarkingAnswerIsSettledByAskingTheServer) {
    const std::string kLost = "The answer to the marking request was lost (";
    const std::vector<FaultCase> kCases = {
        // The server marked the job, then the answer broke off.
        {{"Rode-Rir=truncate"},
         {"-m", "42"},
         0,
         kLost + "The answer was cut short), but the server shows job 42 marked.\n",
         {kMark42, kQuery42}},
        {{"Rode-Rir=truncate"},
         {"-s", "-m", "42", "mac-inv-num=1"},
         0,
         kLost + "The answer was cut short), but the server shows job 42 marked.\n",
         {kSetMac42 + " mac-inv-num=name:1", kMark42, kQuery42}},
        // The server closed the connection without marking it.
        {{"Rode-Rir=close"},
         {"-m", "42"},
         1,
         kLost + "The server closed the connection), and the server shows job 42 not marked.\n",
         {kMark42, kQuery42}},
        {{"Rode-Rir=garbage"},
         {"-m", "42"},
         1,
         kLost + "The answer is malformed), and the server shows job 42 not marked.\n",
         {kMark42, kQuery42}},
        // The question fails too: nothing is known, and nothing is claimed.
        {{"Rode-Rir=truncate", "Get-Job-Attributes=status:0x0406"},
         {"-m", "42"},
         1,
         kLost + "The answer was cut short), and asking whether job 42 is marked failed too "
                 "(client-error-not-found).\n",
         {kMark42, kQuery42}},
    };
    expect_runs(kCases);
}

// Servers that misbehave: each request ends at once, or at its bound, with one line that says
// what happened, and the requests after it are still sent. The run has no terminal, so the
// library's password prompt gets no password.
TEST(RequestFailure, MisbehavingServerGetsOneLinePerRequest) {
    struct Case {
        std::string fault;
        std::vector<std::string> arguments;
        std::string err;
        std::vector<std::string> requests;
    };
    const Case kCases[] = {
        {"Get-Job-Attributes=http:301",
         {"42"},
         "Can not do request: The server answered with HTTP status 301.\n",
         {kQuery42}},
        {"Rode-Rir=http:307",
         {"-m", "42"},
         "Can not do request: The server answered with HTTP status 307.\n",
         {kMark42}},
        {"Rode-Rir=http:401",
         {"-m", "42"},
         "Can not do request: The authentication was canceled.\n",
         {kMark42}},
        {"Set-Job-Attributes=garbage",
         {"-s", "-m", "42", "job-name=x", "mac-inv-num=1"},
         "Can not do request: The answer is malformed.\n",
         {kSet42 + " job-name=name:x mac-inv-num=name:1", kSetMac42 + " mac-inv-num=name:1",
          kMark42}},
        {"Get-Job-Attributes=status:0x0406:Job #42 does not exist.",
         {"42"},
         "Error while requesting: Job #42 does not exist.\n",
         {kQuery42}},
        // A server's text is masked as job texts are: it can neither retitle the window nor
        // clear the screen, while well-formed UTF-8 passes as it is.
        {"Rode-Rir=status:0x0400:x \x1b]0;owned\x07 \x1b[2J \xc2\x9b"
         "1m \x9b \xd0\xa5",
         {"-m", "42"},
         "Error while requesting: x ?]0;owned? ?[2J ?1m ? \xd0\xa5.\n",
         {kMark42}},
        {"Get-Job-Attributes=status:0x0406:\r\x1b[2K",
         {"42"},
         "Error while requesting: ??[2K.\n",
         {kQuery42}},
    };
    for (const auto& [fault, arguments, err, requests] : kCases) {
        SCOPED_TRACE(testing::PrintToString(fault));
        ServerOptions options;
        options.fixture = kFixture;
        options.faults = {fault};
        TestServer server(options);
        std::vector<std::string> argv = {"setsid", vesker_test::vesker_path()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto env = server.client_env();
        env["LC_ALL"] = "C";
        auto run = testing_support::run_program(argv, "", env, 60);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(err, run.err);
        EXPECT_EQ(requests, describe(server.requests()));
    }
}

// A server that sends the head of an answer and then nothing: the request ends at the silence
// bound, and the mark after it is sent on a new connection. The run's own steps in this process,
// with a bound of a second; quillan-bin's listing waits out the real 30 s once.
TEST(RequestFailure, StalledAnswerEndsAtTheSilenceBound) {
    ServerOptions options;
    options.fixture = kFixture;
    options.faults = {"Set-Job-MAC-Attributes=headers"};
    TestServer server(options);
    ConnectionHolder connection = connect_for_test(server.address(), "operator");
    ASSERT_TRUE(connection) << cupsLastErrorString();
    RunSettings settings;
    settings.job_id = 42;
    settings.mode = Mode::set;
    settings.mark = true;

    testing::internal::CaptureStderr();
    EXPECT_EQ(1, dispatch_operations(connection.get(), settings, {"mac-inv-num=1"}));
    EXPECT_EQ("Can not do request: The server sent nothing for 1 second.\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ((std::vector<std::string>{kSetMac42 + " mac-inv-num=name:1", kMark42}),
              describe(server.requests()));
}

// The vendor operation must carry the "mac-" attributes themselves, and the server keeps them.
TEST(RequestFailure, MacAttributesReachTheServerAndStay) {
    ServerOptions options;
    options.fixture = kFixture;
    TestServer server(options);
    auto set = run_vesker({"-s", "42", "mac-inv-num=5"}, server.client_env());
    ASSERT_EQ(0, set.status) << set.err;

    auto requests = server.requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(0x5000, requests[0].operation);
    const auto* stored = requests[0].find("mac-inv-num");
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(0x02, stored->group);
    EXPECT_EQ(std::vector<std::string>{"5"}, stored->values);

    auto query = run_vesker({"42", "mac-inv-num"}, server.client_env());
    EXPECT_EQ("mac-inv-num=5\n", query.out);
}

}  // namespace

namespace {

// An answer nesting 10,654 collections behind a 0x7f tag, which a walk that takes 0x7f for the
// old extension tag does not see and the library's reader recurses into until its stack
// overflows: the query is refused with one line, whether the body has a length or is chunked.
TEST(RequestFailure, HiddenNestingEndsTheQueryWithOneLine) {
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with a length");
        AnswerPeer peer([chunked](int, const std::string& request) {
            std::string message = behind_extension_tag(request_id_of(request), 10654, false);
            return chunked ? chunked_http(message, 4096) : length_http(message);
        });
        ServerOptions options;  // the server gives a client's environment; the peer answers
        options.fixture = kFixture;
        TestServer server(options);
        auto env = server.client_env();
        env["CUPS_SERVER"] = peer.address();
        auto run = run_vesker({"42"}, env);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("Can not do request: The answer is malformed.\n", run.err);
    }
}

}  // namespace
