// The deadline's watchdog trusts only its own timer, and every request has one, also when
// several threads make requests at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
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

constexpr int kRequestId = 7;

// A successful answer to a request with kRequestId, with no attributes of a job.
std::string plain_answer() {
    const std::string message = std::string("\x02\x00\x00\x00\x00\x00\x00\x07", 8) + "\x01\x47" +
                                std::string("\x00\x12", 2) + "attributes-charset" +
                                std::string("\x00\x05", 2) + "utf-8" + "\x03";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
           std::to_string(message.size()) + "\r\n\r\n" + message;
}

// Queues the watchdog's signal to this process as another process of the same user can, with
// any code and value: the library layer must not take either on trust.
void forge_signal(int code, std::uintptr_t value) {
    siginfo_t info{};
    info.si_signo = RequestWatchdog::signal_number();
    info.si_code = code;
    info.si_pid = getpid();
    info.si_uid = getuid();
    info.si_value.sival_ptr = reinterpret_cast<void*>(value);
    syscall(SYS_rt_sigqueueinfo, getpid(), RequestWatchdog::signal_number(), &info);
}

volatile sig_atomic_t signals_after = 0;
void count_signal(int) {
    signals_after = signals_after + 1;
}

// Signals forged while a request waits for its answer, made to look like a timer's (a value
// that points nowhere, or at the stack) or not, do nothing: the answer comes and is judged.
// The signals reach the request's thread (the peer's own thread blocks them all).
TEST(RequestWatchdog, ForgedSignalsDoNothing) {
    // What the signal does when no watchdog holds it: counted, not the end of the test program.
    struct sigaction counting {
    }, previous{};
    counting.sa_handler = count_signal;
    sigemptyset(&counting.sa_mask);
    sigaction(RequestWatchdog::signal_number(), &counting, &previous);
    signals_after = 0;

    int on_stack = 0;
    const std::vector<std::pair<int, std::uintptr_t>> kForged = {
        {SI_TIMER, 0x10},
        {SI_TIMER, reinterpret_cast<std::uintptr_t>(&on_stack)},
        {SI_TIMER, 1},
        {SI_QUEUE, 0x10},
    };
    for (const auto& [code, value] : kForged) {
        SCOPED_TRACE(std::to_string(code) + " " + std::to_string(value));
        AnswerPeer peer([code = code, value = value](int, const std::string&) {
            forge_signal(code, value);
            return plain_answer();
        });
        ConnectionHolder connection = testing_support::connect_for_test(peer.address());
        ASSERT_TRUE(connection) << cupsLastErrorString();
        IppHolder request = new_job_request(OP_GET_JOB_ATTRIBUTES, 42, false);
        ippSetRequestId(request.get(), kRequestId);
        RequestResult result = send_and_judge(connection.get(), std::move(request), RESOURCE_ROOT);
        EXPECT_EQ(RequestOutcome::success, result.outcome) << result.error;
    }
    // Each was taken by the watchdog's handler while the request ran, none by the action the
    // watchdog puts back.
    EXPECT_EQ(0, signals_after);
    sigaction(RequestWatchdog::signal_number(), &previous, nullptr);
}

constexpr const char* kJob = R"(job
job-id integer 42
job-uri uri "ipp://localhost/jobs/42"
job-name name "Quarterly report"
job-state enum 4
)";

// Requests of two threads at once, each to a server that trickles its answer's HTTP head a byte
// every 200 ms (about 18 s for the head, which the library reads alone: only the watchdog can
// end it sooner): each ends at its own deadline.
TEST(RequestWatchdog, EachOfTwoThreadsHasItsOwn) {
    testing_support::ServerOptions options;
    options.fixture = kJob;
    options.faults = {"Get-Job-Attributes=trickle:200"};
    testing_support::TestServer server(options);
    struct Outcome {
        RequestResult result;
        std::chrono::steady_clock::duration took{};
    };
    Outcome outcomes[2];
    auto request = [&server](Outcome& outcome) {
        ConnectionHolder connection = testing_support::connect_for_test(server.address());
        if (!connection) {
            return;
        }
        auto start = std::chrono::steady_clock::now();
        outcome.result = send_and_judge(
            connection.get(), new_job_request(OP_GET_JOB_ATTRIBUTES, 42, false), RESOURCE_ROOT);
        outcome.took = std::chrono::steady_clock::now() - start;
    };
    std::thread first(request, std::ref(outcomes[0]));
    std::thread second(request, std::ref(outcomes[1]));
    first.join();
    second.join();
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ("No whole answer within 2 seconds", outcome.result.error);
        // A ceiling far above the 2 s bound; without a watchdog the trickle takes far longer.
        EXPECT_LT(outcome.took, 10s);
    }
    EXPECT_EQ(2u, server.requests().size());
}

}  // namespace
