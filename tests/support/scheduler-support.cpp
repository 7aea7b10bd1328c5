// The private cupsd that tests/scheduler/cupsd-harness starts for the real_scheduler fixture:
// its address, the environment of a client run, and held jobs submitted with lp.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "test-support.h"

namespace testing_support {

namespace {

const std::string kStateDir = SCHEDULER_STATE_DIR;
// The harness's one queue, whose device is /dev/null.
const std::string kQueue = "nowhere";

}  // namespace

std::string scheduler_address() {
    std::ifstream file(kStateDir + "/port");
    int port = 0;
    if (!(file >> port) || port <= 0) {
        ADD_FAILURE() << "no scheduler port in " << kStateDir
                      << "/port: does the test name FIXTURES_REQUIRED real_scheduler?";
        return "127.0.0.1:0";
    }
    return "127.0.0.1:" + std::to_string(port);
}

std::map<std::string, std::optional<std::string>> scheduler_env(const std::string& user_name) {
    return {
        {"CUPS_SERVER", scheduler_address()},
        {"CUPS_USER", user_name},
        // No user's client.conf or lpoptions applies.
        {"HOME", kStateDir + "/home"},
        {"CUPS_ENCRYPTION", std::nullopt},
    };
}

int submit_held_job(const std::string& user_name, const std::string& title,
                    const std::vector<std::string>& lp_arguments) {
    std::vector<std::string> argv = {"lp", "-d", kQueue, "-H", "hold", "-t", title};
    argv.insert(argv.end(), lp_arguments.begin(), lp_arguments.end());
    argv.push_back(kStateDir + "/job.txt");
    auto env = scheduler_env(user_name);
    env["LC_ALL"] = "C";  // lp's answer is parsed below
    RunResult run = run_program(argv, "", env, 60);

    static const std::regex answer("^request id is " + kQueue + "-([0-9]+) ");
    std::smatch found;
    if (run.status != 0 || !std::regex_search(run.out, found, answer)) {
        ADD_FAILURE() << "lp failed (status " << run.status << "): " << run.out << run.err;
        return -1;
    }
    return std::stoi(found[1]);
}

}  // namespace testing_support
