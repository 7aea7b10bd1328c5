// Running the console against the stand-in server and reading what reached it.
#pragma once

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "connection.h"
#include "console-state.h"
#include "test-support.h"

namespace console_test {

using testing_support::LoggedRequest;
using testing_support::RunResult;
using testing_support::TestServer;

constexpr int GET_JOB_ATTRIBUTES = 0x0009;
constexpr int GET_JOBS = 0x000A;
constexpr int SET_JOB_ATTRIBUTES = 0x0014;
constexpr int SET_JOB_MAC_ATTRIBUTES = 0x5000;
constexpr int RODE_RIR = 0x5001;

constexpr int TAG_INTEGER = 0x21;
constexpr int TAG_NAME = 0x42;
constexpr int GROUP_OPERATION = 0x01;
constexpr int GROUP_JOB = 0x02;

// Runs quillan-bin with the input under LC_ALL=C against the server; extra arguments follow
// the program name.
RunResult run_console(const TestServer& server, const std::string& input,
                      const std::vector<std::string>& arguments = {});

// The operation codes of the requests, in arrival order.
std::vector<int> operations(const std::vector<LoggedRequest>& requests);
int count_operation(const std::vector<LoggedRequest>& requests, int operation);
// The first request of the operation; a test failure (and an empty request) when there is none.
LoggedRequest first_request(const std::vector<LoggedRequest>& requests, int operation);

// One attribute of a request as name, value tag and values: comparable as a whole.
using Attribute = std::tuple<std::string, int, std::vector<std::string>>;
std::vector<Attribute> attributes_of_group(const LoggedRequest& request, int group);

// A connection to the server as the console's main would hand it to its steps, for tests that
// call the console's functions directly; a test failure (and null) when it cannot be opened.
ConnectionHolder connect_console(const TestServer& server);

// Runs the step with no connection while the library's default server is a stand-in server,
// and gives what reached that server: a step that let the library open a connection of its own
// shows up there.
std::vector<LoggedRequest> requests_without_connection(
    const std::function<void(const ConsoleContext&)>& step);

}  // namespace console_test
