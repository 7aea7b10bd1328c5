// Every program a test starts goes through here: one way to start it, feed it, collect what it
// says and end it, so that no test can leave a process behind or wait on a full pipe.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number when killed by a signal
    std::string out;
    std::string err;
    // With ProcessOptions::terminal_io: the complete lines typed on the terminal that the
    // program left unread when it ended, as a shell started after it would read them.
    std::string unread_typing;
    // With ProcessOptions::terminal_io: whether the program left the terminal in its line mode
    // (ICANON), as a shell would find it.
    bool terminal_in_line_mode = false;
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

// A /dev of the program's own, for the records it writes to the system log: a tmpfs, in a mount
// namespace of the program's own (as for folders), holding the machine's null, zero, urandom,
// tty and pts (with ptmx and the fd links), and as /dev/log the socket bound at log_socket;
// without a log_socket there is no /dev/log. Needs root.
struct PrivateDevices {
    std::string log_socket;
};

struct ProcessOptions {
    EnvironmentChanges env;
    // Fed to standard input, which is then closed; /dev/null when empty.
    std::string stdin_text;
    std::vector<FolderInPlaceOf> folders;
    std::optional<PrivateDevices> devices;
    // A session of its own whose controlling terminal is a pseudo-terminal, for programs that
    // read from the terminal and never from standard input.
    bool terminal = false;
    // As terminal, and standard input and output are that terminal too (80 columns, 24 rows),
    // as for a person at a console: what the program writes there, its echo of what was typed
    // included, is its output; stdin_text is not used.
    bool terminal_io = false;
    // Standard error into this file (created or emptied) instead of collected.
    std::string err_file;
    // Sent to the program when the test process ends, however that ends.
    int parent_death_signal = SIGKILL;
};

// A started program (argv[0] looked up in PATH when it has no slash), with standard output and
// error on pipes. Its input is fed and its outputs are drained whenever read_line or finish
// waits. The destructor kills (SIGKILL) and reaps a program that was never finished.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // -1 when it could not be started (the test has failed then).
    pid_t pid() const { return pid_; }
    // Sends the signal, if the program is still to be finished.
    void kill(int signal_number) const;
    // The first line of standard output not yet taken, without its line end; empty when the
    // output ended or timeout_seconds passed first. The line is not part of finish's output.
    std::string read_line(int timeout_seconds);
    // Types the text on the program's terminal (ProcessOptions::terminal).
    bool type(const std::string& text);
    // Waits until the output shows the text after where the last wait found its text; false
    // when the output ended or timeout_seconds passed first. The output is kept for finish.
    bool wait_for_output(const std::string& text, int timeout_seconds);
    // Waits until the program has switched its terminal out of line mode, as a line editor does
    // before it reads the first key of a line (and, some, only after showing the prompt): keys
    // typed earlier would be edited by the terminal itself. False after timeout_seconds.
    bool wait_for_key_by_key_input(int timeout_seconds);
    // Reads both outputs to their end and waits for the exit; kills the program (SIGKILL)
    // when that takes longer than timeout_seconds. on_output sees the outputs so far each time
    // they grew.
    RunResult finish(int timeout_seconds,
                     const std::function<void(const RunResult&)>& on_output = {});

  private:
    using Clock = std::chrono::steady_clock;
    // Waits once for any of the streams, until the deadline at the latest, and serves it.
    void serve_streams(Clock::time_point deadline);
    void close_streams();
    void remove_devices_stage();

    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int terminal_fd_ = -1;    // the test's side of the pseudo-terminal
    int terminal_side_ = -1;  // the program's side, kept open while it runs
    std::string stdin_text_;
    size_t written_ = 0;
    bool terminal_io_ = false;
    size_t output_seen_ = 0;     // where wait_for_output looks from
    std::string devices_stage_;  // the empty folder the program's /dev is put together in
    RunResult result_;
};

// Starts the program and finishes it at once: standard input is stdin_text (then closed),
// both outputs are collected, and it is killed (status 128 + 9) after timeout_seconds.
RunResult run_program(const std::vector<std::string>& argv, const std::string& stdin_text = "",
                      const EnvironmentChanges& env = {}, int timeout_seconds = 120);

struct TerminalRun {
    RunResult result;
    int prompts = 0;  // how often the prompt was seen on standard output
};

// Runs the program on a terminal of its own (ProcessOptions::terminal), otherwise as
// run_program. Each time standard output shows prompt once more, the next of typed_lines is
// typed on the terminal, followed by a line end (nothing more when they are used up).
TerminalRun run_on_terminal(const std::vector<std::string>& argv, const std::string& stdin_text,
                            const EnvironmentChanges& env, const std::string& prompt,
                            const std::vector<std::string>& typed_lines, int timeout_seconds = 60);

}  // namespace testing_support
