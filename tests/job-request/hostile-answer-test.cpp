// The request layer against answers no real server sends, from a loopback peer that sends any
// bytes it is given: each is refused with one text before it can crash or swell the client, and
// the layer keeps its own promises (one connection per authentication, a live callback context,
// the caller's own timer).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <string>
#include <vector>

#include "answer-peer.h"
#include "connection.h"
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

// The bytes of an IPP answer, built by hand.
class IppBytes {
  public:
    IppBytes(int major, int request_id) {
        bytes_ += static_cast<char>(major);
        bytes_ += '\0';
        number(0, 2);  // successful-ok
        number(static_cast<unsigned>(request_id), 4);
        bytes_ += '\x01';  // operation attributes
        attribute(0x47, "attributes-charset", "utf-8");
        attribute(0x48, "attributes-natural-language", "en");
        bytes_ += '\x02';  // job attributes
    }
    IppBytes& attribute(int tag, const std::string& name, const std::string& value) {
        bytes_ += static_cast<char>(tag);
        number(name.size(), 2);
        bytes_ += name;
        number(value.size(), 2);
        bytes_ += value;
        return *this;
    }
    // A collection nested depth levels deep, with one integer at its heart.
    IppBytes& nested(int depth) {
        attribute(0x34, "media-col", "");
        for (int level = 1; level < depth; ++level) {
            attribute(0x4a, "", "inner");
            attribute(0x34, "", "");
        }
        attribute(0x4a, "", "x");
        attribute(0x21, "", std::string("\0\0\0\1", 4));
        for (int level = 0; level < depth; ++level) {
            attribute(0x37, "", "");
        }
        return *this;
    }
    std::string http() const {
        std::string message = bytes_ + '\x03';
        return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
               std::to_string(message.size()) + "\r\n\r\n" + message;
    }

  private:
    void number(size_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
            bytes_ += static_cast<char>((value >> shift) & 0xff);
        }
    }
    std::string bytes_;
};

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

// A value the library cannot encode is refused before anything is sent, by name and limit; one
// byte shorter it goes.
TEST(HostileAnswer, ValueTooLongForARequestIsNeverSent) {
    ServerOptions options;
    options.fixture = kJob;
    TestServer server(options);
    ConnectionHolder connection = testing_support::connect_for_test(server.address());
    ASSERT_TRUE(connection);

    JobAttributeMap values;
    values.set("job-name", std::string(MAX_REQUEST_VALUE_BYTES + 1, 'n'));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(set_job_attributes(connection.get(), OP_SET_JOB_ATTRIBUTES, 42, values));
    EXPECT_EQ("Can not do request: The value of job-name is longer than 32767 bytes.\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(0u, server.requests().size());

    values.set("job-name", std::string(MAX_REQUEST_VALUE_BYTES, 'n'));
    EXPECT_TRUE(set_job_attributes(connection.get(), OP_SET_JOB_ATTRIBUTES, 42, values));
    EXPECT_EQ(1u, server.requests().size());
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
