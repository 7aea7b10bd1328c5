// test-print-server: a stand-in for the labelling print server, for tests and the demo. It
// answers the clients' IPP operations over HTTP on loopback, from jobs given in a fixture,
// and logs every request it receives.
#include <cstdio>

#include "server-fixture.h"
#include "server-log.h"
#include "server-loop.h"
#include "server-settings.h"

int main(int argc, char** argv) {
    switch (parse_command_line(argc, argv)) {
        case CommandLineResult::help:
            return 0;
        case CommandLineResult::misuse:
            return 1;
        case CommandLineResult::run:
            break;
    }
    if (!load_fixture(server_settings.fixture_path)) {
        return 1;
    }
    if (!server_settings.log_path.empty() && !open_request_log(server_settings.log_path)) {
        return 1;
    }
    // Signals first: whoever reads the port may stop the server at once.
    if (!install_stop_signals()) {
        return 1;
    }
    int port = 0;
    int listener = open_listener(server_settings.port, port);
    if (listener < 0) {
        return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);
    return run_server(listener);
}
