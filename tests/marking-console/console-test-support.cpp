#include "console-test-support.h"

#include <gtest/gtest.h>

namespace console_test {

RunResult run_console(const TestServer& server, const std::string& input,
                      const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{testing_support::bin_dir() + "/quillan-bin"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto env = server.client_env();
    // LC_ALL=C overrides any inherited locale variables, so outputs compare byte for byte.
    env["LC_ALL"] = "C";
    return testing_support::run_program(argv, input, env);
}

std::vector<int> operations(const std::vector<LoggedRequest>& requests) {
    std::vector<int> codes;
    for (const LoggedRequest& request : requests) {
        codes.push_back(request.operation);
    }
    return codes;
}

int count_operation(const std::vector<LoggedRequest>& requests, int operation) {
    int count = 0;
    for (const LoggedRequest& request : requests) {
        count += request.operation == operation ? 1 : 0;
    }
    return count;
}

LoggedRequest first_request(const std::vector<LoggedRequest>& requests, int operation) {
    for (const LoggedRequest& request : requests) {
        if (request.operation == operation) {
            return request;
        }
    }
    ADD_FAILURE() << "no request of operation " << operation;
    // The empty request lets the caller go on reading, while the test is already marked failed.
    return {};
}

std::vector<Attribute> attributes_of_group(const LoggedRequest& request, int group) {
    std::vector<Attribute> attributes;
    for (const auto& attribute : request.group(group)) {
        attributes.emplace_back(attribute.name, attribute.value_tag, attribute.values);
    }
    return attributes;
}

ConnectionHolder connect_console(const TestServer& server) {
    ConnectionSettings settings;
    settings.user_name = "operator";
    settings.server_name = server.address();
    ConnectionHolder connection(connect_to_server(settings));
    // EXPECT rather than ASSERT: a null connection is still returned to the caller.
    EXPECT_TRUE(connection) << cupsLastErrorString();
    return connection;
}

std::vector<LoggedRequest> requests_without_connection(
    const std::function<void(const ConsoleContext&)>& step) {
    testing_support::ServerOptions options;
    options.fixture = "job\njob-id integer 42\n";
    TestServer server(options);
    cupsSetServer(server.address().c_str());
    step(ConsoleContext{});
    cupsSetServer(nullptr);
    return server.requests();
}

}  // namespace console_test
