// Programs run by the end-to-end tests: started in the background while the test works their
// windows, then collected with both outputs and the exit status.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kesso_testing {

struct ProgramResult {
    int status = -1;  // exit status, or 128 + signal number when killed by a signal
    std::string out;
    std::string err;
};

// The test's own environment with these changes; std::nullopt removes a variable.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// A folder of the test shown to the program in place of a folder of the machine: the program
// runs in a mount namespace of its own, with every mount private to it, and `from` bound over
// `onto` there. Nothing is written to `onto`, and the binding ends with the program. `onto`
// must exist. Needs root.
struct FolderInPlaceOf {
    std::string from;
    std::string onto;
};

// A started program with its standard output and error on pipes and its standard input on
// /dev/null. It is killed when the test process dies; the destructor kills and reaps one that
// was never finished.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const EnvironmentChanges& env,
                 const std::vector<FolderInPlaceOf>& folders = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Reads both outputs to their end and waits for the exit; kills the program (SIGKILL)
    // when that takes longer than timeout_seconds.
    ProgramResult finish(int timeout_seconds);

  private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
};

// Starts the program and finishes it at once.
ProgramResult run_program(const std::vector<std::string>& argv, const EnvironmentChanges& env,
                          int timeout_seconds = 60);

}  // namespace kesso_testing
