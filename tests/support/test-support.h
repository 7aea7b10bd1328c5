// What the end-to-end tests share: running the built programs, and starting the stand-in print
// server on a port of its own choosing and reading its request log.
#pragma once

#include <signal.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process-run.h"

namespace testing_support {

// ${CMAKE_BINARY_DIR}/bin of the build under test.
std::string bin_dir();

struct LoggedAttribute {
    int group = 0;                    // group tag
    int value_tag = 0;                // value tag
    std::string name;                 // decoded bytes
    std::vector<std::string> values;  // decoded bytes
};

struct LoggedRequest {
    std::string resource;
    int operation = 0;
    std::vector<LoggedAttribute> attributes;

    // The first attribute of that name, or null.
    const LoggedAttribute* find(const std::string& name) const;
    // The attributes of one group, in order.
    std::vector<LoggedAttribute> group(int group_tag) const;
};

// Parses the request log format of the stand-in server.
std::vector<LoggedRequest> parse_request_log(const std::string& text);

struct ServerOptions {
    std::string fixture;  // the fixture's text (written to a file for the server)
    int derive_count = 2;
    int derive_delay_ms = 0;
    int derive_interval_ms = 0;
    std::vector<std::string> faults;  // each one --fault FAULT
};

// The stand-in print server, started on 127.0.0.1 with a port it chose, stopped (SIGTERM, then
// waited for) on destruction.
class TestServer {
  public:
    explicit TestServer(const ServerOptions& options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Stops the server now (the signal, SIGTERM unless told, then waits for it) and gives its
    // exit status, or -1 when it was not running; the destructor then has nothing left to stop.
    int stop(int signal_number = SIGTERM);

    int port() const { return port_; }
    // "127.0.0.1:PORT", for CUPS_SERVER or cupsSetServer.
    std::string address() const;
    // The environment a client run needs to reach this server: CUPS_SERVER, and CUPS_USER set
    // to user_name, and a private HOME so that no user's client.conf applies.
    std::map<std::string, std::optional<std::string>> client_env(
        const std::string& user_name = "operator") const;
    // The requests logged so far.
    std::vector<LoggedRequest> requests() const;
    // The request log as the server wrote it so far.
    std::string request_log() const;

  private:
    std::unique_ptr<ChildProcess> server_;  // null once stopped
    int port_ = 0;
    std::string dir_;  // private temporary folder: fixture, log, home
};

// A loopback port that refuses connections for as long as this lives: it is bound, so nothing
// else can take it, but never listened on.
class ClosedPort {
  public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    // "127.0.0.1:PORT"
    std::string address() const;

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testing_support

namespace testing_support {

// The private cupsd that the CTest fixture "real_scheduler" starts (tests/scheduler): tests
// that use it name FIXTURES_REQUIRED real_scheduler.
// "127.0.0.1:PORT" of that scheduler.
std::string scheduler_address();
// The environment a client run needs to reach it, acting as user_name.
std::map<std::string, std::optional<std::string>> scheduler_env(
    const std::string& user_name = "operator");
// Submits a small held job (lp -H hold) to its queue as user_name, with the title and any
// further lp arguments; returns the job id, or -1 (after a test failure) when lp failed.
int submit_held_job(const std::string& user_name, const std::string& title,
                    const std::vector<std::string>& lp_arguments = {});

}  // namespace testing_support
