// The request layer against answers no real server sends, from a loopback peer that sends any
// bytes it is given: each is refused with one text before it can crash or swell the client, and
// the layer keeps its own promises (one connection per authentication, a live callback context,
// the caller's own timer).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "answer-peer.h"
#include "connection.h"
#include "ipp-bytes.h"
#include "job-operations.h"
#include "request-exchange.h"
#include "request-watchdog.h"
#include "test-connection.h"
#include "test-support.h"
#include "vocabulary.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ServerOptions;
using testing_support::TestServer;

using testing_support::kShortBounds;

// The request-id every request of these tests carries, so that an answer can be written
// before the request exists.
constexpr int kRequestId = 7;

IppHolder job_request() {
    IppHolder request = new_job_request(OP_GET_JOB_ATTRIBUTES, 42, false);
    ippSetRequestId(request.get(), kRequestId);
    return request;
}

struct Exchanged {
    RequestResult whole;     // the request read whole
    RequestResult streamed;  // the same answer handed to a consumer
};

// The answer sent to both kinds of request, each on a connection of its own.
Exchanged exchange_both(const std::string& answer) {
    AnswerPeer peer([&answer](int, const std::string&) { return answer; });
    Exchanged result;
    ConnectionHolder connection = testing_support::connect_for_test(peer.address());
    if (!connection) {
        ADD_FAILURE() << cupsLastErrorString();
        return result;
    }
    result.whole = send_and_judge(connection.get(), job_request(), RESOURCE_ROOT);
    connection = testing_support::connect_for_test(peer.address());
    result.streamed =
        send_and_judge(connection.get(), job_request(), RESOURCE_ROOT, [](ipp_attribute_t*) {});
    return result;
}

TEST(HostileAnswer, EachIsRefusedWithOneText) {
    const std::string kTooDeep = "The answer nests collections more than 64 levels deep";
    struct Case {
        std::string what;
        std::string answer;
        std::string whole_error;     // empty: success
        std::string streamed_error;  // empty: success
    };
    // Past 16 MiB in attributes of 32 KB: held whole it is refused, streamed it is fine.
    IppBytes large(2, kRequestId);
    for (int i = 0; i < 520; ++i) {
        large.attribute(0x41, "job-description-" + std::to_string(i), std::string(32767, 'x'));
    }
    const Case kCases[] = {
        // The library's reader recurses per level and overflows the stack at thousands.
        {"10000 deep", IppBytes(2, kRequestId).nested(10000).http(), kTooDeep, kTooDeep},
        {"65 deep", IppBytes(2, kRequestId).nested(65).http(), kTooDeep, kTooDeep},
        {"64 deep", IppBytes(2, kRequestId).nested(64).http(), "", ""},
        {"larger than 16 MiB", large.http(), "The answer is larger than 16 MiB", ""},
        {"another request's", IppBytes(2, kRequestId + 1).http(),
         "The answer belongs to another request", "The answer belongs to another request"},
        {"version 3", IppBytes(3, kRequestId).http(), "The answer is in an unknown IPP version 3.0",
         "The answer is in an unknown IPP version 3.0"},
        // A first byte that is no version at all: not IPP.
        {"version 0", IppBytes(0, kRequestId).http(), "The answer is malformed",
         "The answer is malformed"},
        {"version 1", IppBytes(1, kRequestId).http(), "", ""},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.what);
        Exchanged result = exchange_both(test.answer);
        EXPECT_EQ(test.whole_error, result.whole.error);
        EXPECT_EQ(test.whole_error.empty() ? RequestOutcome::success : RequestOutcome::answer_lost,
                  result.whole.outcome);
        EXPECT_EQ(test.streamed_error, result.streamed.error);
        EXPECT_EQ(
            test.streamed_error.empty() ? RequestOutcome::success : RequestOutcome::answer_lost,
            result.streamed.outcome);
    }
}

// Bytes that a walk taking 0x7f for the old extension tag reads otherwise than the library's
// reader: refused before the reader nests into them (10,654 levels overflow its stack).
TEST(HostileAnswer, WhatReadersWalkDifferentlyIsRefused) {
    const std::string kMalformed = "The answer is malformed";
    const std::string kDeep = behind_extension_tag(kRequestId, 10654, false);
    const std::pair<const char*, std::string> kAnswers[] = {
        {"70 deep", length_http(behind_extension_tag(kRequestId, 70))},
        {"10,654 deep", length_http(kDeep)},
        {"10,654 deep, chunked", chunked_http(kDeep, 4096)},
        {"0x7f alone", length_http(IppBytes(2, kRequestId).attribute(0x7f, "ab", "x").message())},
    };
    for (const auto& [what, answer] : kAnswers) {
        SCOPED_TRACE(what);
        Exchanged result = exchange_both(answer);
        EXPECT_EQ(kMalformed, result.whole.error);
        EXPECT_EQ(RequestOutcome::answer_lost, result.whole.outcome);
        EXPECT_EQ(kMalformed, result.streamed.error);
        EXPECT_EQ(RequestOutcome::answer_lost, result.streamed.outcome);
    }
}

// One attribute with ever more values: streamed, the attribute being read is held whole, and
// is refused past 1 MiB; read whole, the answer's cap applies. (Values of a kilobyte: the
// library's reader grows an attribute's values a few at a time, which under the sanitizers'
// realloc costs seconds for a megabyte of integers.)
TEST(HostileAnswer, StreamedAttributeIsBounded) {
    const std::string kName(1000, 'n');
    // 1,013 bytes with the attribute's name, 1,005 for each further value: the last number of
    // values within 1 MiB, and one more.
    for (int values : {1043, 1044}) {
        SCOPED_TRACE(values);
        IppBytes answer(2, kRequestId);
        answer.attribute(0x42, "job-name", kName);
        for (int i = 1; i < values; ++i) {
            answer.attribute(0x42, "", kName);
        }
        answer.attribute(0x21, "job-id", std::string("\0\0\0\1", 4));
        Exchanged result = exchange_both(answer.http());
        EXPECT_EQ("", result.whole.error);
        EXPECT_EQ(values == 1043 ? "" : "An attribute of the answer is larger than 1 MiB",
                  result.streamed.error);
    }
}

const char* type_password(const char*, http_t*, const char*, const char*, void*) {
    return "wrong";
}

// Each authentication costs one new connection: the first try and three more.
TEST(HostileAnswer, OneConnectionPerAuthentication) {
    AnswerPeer peer([](int, const std::string&) {
        return std::string(
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"jobs\"\r\n"
            "Content-Length: 0\r\n\r\n");
    });
    ConnectionHolder connection = testing_support::connect_for_test(peer.address());
    ASSERT_TRUE(connection);
    cupsSetPasswordCB2(type_password, nullptr);
    RequestResult result = send_and_judge(connection.get(), job_request(), RESOURCE_ROOT);
    cupsSetPasswordCB2(nullptr, nullptr);
    EXPECT_EQ("The server refused the authentication", result.error);
    EXPECT_EQ(4, peer.connections());
}

constexpr const char* kJob = R"(job
job-id integer 42
job-uri uri "ipp://localhost/jobs/42"
job-name name "Quarterly report"
job-state enum 4
)";

// What the library's writer cannot encode is refused before anything is sent, by limit (and a
// value by its attribute's name); one byte shorter it goes.
TEST(HostileAnswer, WhatTheWriterRefusesIsNeverSent) {
    struct Case {
        std::string name;
        std::string value;
        std::string shorter_name;
        std::string shorter_value;
        std::string err;
        bool shorter_stored;  // a made-up name: only that the request goes out is checked
    };
    const Case kCases[] = {
        {"job-name", std::string(MAX_REQUEST_VALUE_BYTES + 1, 'n'), "job-name",
         std::string(MAX_REQUEST_VALUE_BYTES, 'n'),
         "Can not do request: The value of job-name is longer than 32767 bytes.\n", true},
        {std::string(MAX_REQUEST_NAME_BYTES + 1, 'n'), "v",
         std::string(MAX_REQUEST_NAME_BYTES, 'n'), "v",
         "Can not do request: An attribute name is longer than 32761 bytes.\n", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.err);
        ServerOptions options;
        options.fixture = kJob;
        TestServer server(options);
        ConnectionHolder connection = testing_support::connect_for_test(server.address());
        ASSERT_TRUE(connection);

        JobAttributeMap values;
        values.set(c.name, c.value);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(set_job_attributes(connection.get(), OP_SET_JOB_ATTRIBUTES, 42, values));
        EXPECT_EQ(c.err, testing::internal::GetCapturedStderr());
        EXPECT_EQ(0u, server.requests().size());

        values.clear();
        values.set(c.shorter_name, c.shorter_value);
        bool stored = set_job_attributes(connection.get(), OP_SET_JOB_ATTRIBUTES, 42, values);
        if (c.shorter_stored) {
            EXPECT_TRUE(stored);
        }
        EXPECT_EQ(1u, server.requests().size());
    }
}

// After a request the library still holds the timeout callback and its context; a wait of its
// own on the idle connection finds that context alive (under ASan with
// detect_stack_use_after_return=1 a context left on a finished request's stack is reported here).
TEST(HostileAnswer, LibraryWaitAfterARequestFindsALiveContext) {
    ServerOptions options;
    options.fixture = kJob;
    TestServer server(options);
    ConnectionHolder connection = testing_support::connect_for_test(server.address());
    ASSERT_TRUE(connection);
    ASSERT_EQ(RequestOutcome::success,
              send_and_judge(connection.get(), job_request(), RESOURCE_ROOT).outcome);

    char line[256];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nullptr, httpGets(line, sizeof line, connection->http()));
    // A ceiling far above the silence bound: the wait ended through the callback.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

volatile sig_atomic_t caller_alarms = 0;
struct sigaction watchdog_during {};
void count_alarm(int) {
    caller_alarms = caller_alarms + 1;
    // While the request runs, the watchdog's signal is the watchdog's.
    sigaction(RequestWatchdog::signal_number(), nullptr, &watchdog_during);
}

// The deadline's watchdog leaves the caller's SIGALRM and its timer alone: a timer the caller
// set before a request that outlasts it still goes off.
TEST(HostileAnswer, CallersTimerSurvivesARequest) {
    ServerOptions options;
    options.fixture = kJob;
    options.faults = {"Get-Job-Attributes=trickle:50"};
    TestServer server(options);
    ConnectionHolder connection = testing_support::connect_for_test(server.address());
    ASSERT_TRUE(connection);

    struct sigaction action {
    }, previous{};
    action.sa_handler = count_alarm;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous);
    caller_alarms = 0;
    itimerval timer{};
    timer.it_value.tv_usec = 500000;
    setitimer(ITIMER_REAL, &timer, nullptr);

    struct sigaction watchdog_before {
    }, watchdog_after{};
    sigaction(RequestWatchdog::signal_number(), nullptr, &watchdog_before);
    RequestResult result = send_and_judge(connection.get(), job_request(), RESOURCE_ROOT);
    EXPECT_EQ("No whole answer within 2 seconds", result.error);
    EXPECT_EQ(1, caller_alarms);
    // The signal the watchdog's own timer uses had another action meanwhile, and has its own
    // back.
    EXPECT_NE(watchdog_before.sa_handler, watchdog_during.sa_handler);
    sigaction(RequestWatchdog::signal_number(), nullptr, &watchdog_after);
    EXPECT_EQ(watchdog_before.sa_handler, watchdog_after.sa_handler);
    timer = {};
    setitimer(ITIMER_REAL, &timer, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
}

}  // namespace
