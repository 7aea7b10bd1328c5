// The connection of a run: the bounds it hands out, and how a request opens it again (within
// its own deadline, and never by sending a request that was partly out a second time).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "answer-peer.h"
#include "connection.h"
#include "job-operations.h"
#include "request-exchange.h"
#include "test-connection.h"
#include "vocabulary.h"

namespace {

using namespace std::chrono_literals;

// The bounds the programs run with, as connect_to_server hands them out: every other test uses
// short ones.
TEST(Connection, HandsOutThirtySecondsOfSilenceAndTwoMinutesInAll) {
    AnswerPeer peer([](int, const std::string&) { return std::string(); });
    ASSERT_TRUE(peer.listening());
    ConnectionSettings settings;
    settings.server_name = peer.address();
    ConnectionHolder connection = connect_to_server(settings);
    ASSERT_TRUE(connection) << cupsLastErrorString();
    EXPECT_EQ(std::chrono::milliseconds(30s), connection->bounds().silence);
    EXPECT_EQ(std::chrono::milliseconds(120s), connection->bounds().whole);
}

// A server that refuses the first request with HTTP 401 and then takes no new connection: its
// accept queue (of one) is full with a connection it never accepts, so the kernel drops the
// next one's SYN and a connect to it waits until it gives up.
class RefusesThenAcceptsNothing {
  public:
    RefusesThenAcceptsNothing() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address_;
        if (listener_ < 0 ||
            bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0 ||
            listen(listener_, 0) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &length) != 0) {
            return;
        }
        thread_ = std::thread(&RefusesThenAcceptsNothing::serve, this);
    }
    ~RefusesThenAcceptsNothing() {
        if (thread_.joinable()) {
            thread_.join();
        }
        for (int fd : {listener_, filler_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    RefusesThenAcceptsNothing(const RefusesThenAcceptsNothing&) = delete;
    RefusesThenAcceptsNothing& operator=(const RefusesThenAcceptsNothing&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(ntohs(address_.sin_port)); }

  private:
    void serve() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        std::string request;
        char buffer[4096];
        ssize_t count;
        while (request.find("\r\n\r\n") == std::string::npos &&
               (count = read(client, buffer, sizeof buffer)) > 0) {
            request.append(buffer, static_cast<size_t>(count));
        }
        // The queue is full before the refusal goes out: the client's next connect finds it so.
        filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(filler_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_);
        const std::string refusal =
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"jobs\"\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!send(client, refusal.data(), refusal.size(), MSG_NOSIGNAL);
        shutdown(client, SHUT_WR);
        while (read(client, buffer, sizeof buffer) > 0) {
        }
        close(client);
    }

    int listener_ = -1;
    int filler_ = -1;
    sockaddr_in address_{};
    std::thread thread_;
};

const char* type_password(const char*, http_t*, const char*, const char*, void*) {
    return "secret";
}

// The connection opened again after a refusal is opened within the request's deadline: the
// connect to a server that takes none ends with the deadline, and the message says so. (The
// library's own reconnection waits 30 s, whatever the deadline.)
TEST(Connection, OpensAgainWithinTheDeadline) {
    RefusesThenAcceptsNothing server;
    ConnectionHolder connection = testing_support::connect_for_test(server.address());
    ASSERT_TRUE(connection) << cupsLastErrorString();
    connection->set_bounds({5000ms, 10000ms});
    cupsSetPasswordCB2(type_password, nullptr);
    auto start = std::chrono::steady_clock::now();
    RequestResult result =
        send_and_judge(connection.get(), new_job_request(OP_GET_JOB_ATTRIBUTES, 42, false),
                       RESOURCE_ROOT, RequestClock::now() + 1500ms);
    auto took = std::chrono::steady_clock::now() - start;
    cupsSetPasswordCB2(nullptr, nullptr);
    EXPECT_EQ(RequestOutcome::no_answer, result.outcome);
    EXPECT_EQ("No whole answer within 2 seconds", result.error);
    // A ceiling far above the deadline, far below the library's 30 s.
    EXPECT_LT(took, 10s);
}

// A request of many large values, bigger than what the sockets between client and server hold:
// a server that closes while reading it leaves it partly out.
IppHolder large_request() {
    IppHolder request = new_job_request(OP_SET_JOB_ATTRIBUTES, 42, true);
    for (int i = 0; i < 520; ++i) {
        ippAddString(request.get(), IPP_TAG_JOB, IPP_TAG_TEXT,
                     ("job-description-" + std::to_string(i)).c_str(), nullptr,
                     std::string(32000, 'x').c_str());
    }
    return request;
}

// A request that was partly out when the server closed the connection is never sent again:
// the server might have read it to its end. It ends with what happened, on one connection.
TEST(Connection, NoSecondPostAfterARequestPartlyOut) {
    AnswerPeer peer([](int, const std::string&) { return std::string(); });
    ASSERT_TRUE(peer.listening());
    peer.close_after(1000);
    ConnectionHolder connection = testing_support::connect_for_test(peer.address());
    ASSERT_TRUE(connection) << cupsLastErrorString();
    RequestResult result = send_and_judge(connection.get(), large_request(), RESOURCE_JOBS);
    EXPECT_EQ(RequestOutcome::no_answer, result.outcome);
    EXPECT_EQ("The server closed the connection", result.error);
    EXPECT_EQ(1, peer.connections());
}

}  // namespace
