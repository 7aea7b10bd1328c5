// Starting, feeding, watching and ending the programs of the tests.
#include "process-run.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// How long a killed program's outputs may take to close: on a busy machine the end of a
// killed process can take a while.
constexpr auto kKilledGrace = std::chrono::seconds(30);

std::vector<std::string> environment_with(const EnvironmentChanges& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (changes.count(text.substr(0, text.find('='))) == 0) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            result.push_back(name + "=" + *value);
        }
    }
    return result;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

void close_fd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// The descriptors the program gets, made before it is started.
struct ChildEnds {
    int in = -1;
    int out = -1;
    int err = -1;
    int terminal = -1;  // the program's side of the pseudo-terminal
    ~ChildEnds() {
        for (int* fd : {&in, &out, &err, &terminal}) {
            close_fd(*fd);
        }
    }
};

// In the program's process before exec, so only system calls: "<what> <path>: <reason>" on its
// standard error, and status 127.
[[noreturn]] void fail_in_child(const char* what, const char* path) {
    const char* reason = strerrordesc_np(errno);
    for (const char* part : {what, " ", path, ": ", reason, "\n"}) {
        if (write(STDERR_FILENO, part, strlen(part)) < 0) {
            break;
        }
    }
    _exit(127);
}

// The descriptor as one of the program's standard streams, open across exec.
bool move_to(int fd, int standard_fd) {
    if (fd == standard_fd) {
        return fcntl(fd, F_SETFD, 0) == 0;
    }
    return dup2(fd, standard_fd) == standard_fd;
}

// The program's /dev (PrivateDevices), every path of it made before fork.
struct DevicesPlan {
    std::string stage;  // empty: the program keeps the machine's /dev
    std::vector<std::pair<std::string, std::string>> files;  // bound from, onto (in the stage)
    std::string pts;                                         // /dev/pts's place in the stage
    std::vector<std::pair<std::string, std::string>> links;  // target, link (in the stage)
};

DevicesPlan plan_devices(const std::string& stage, const PrivateDevices& devices) {
    DevicesPlan plan;
    plan.stage = stage;
    for (const char* name : {"null", "zero", "full", "random", "urandom", "tty"}) {
        plan.files.emplace_back(std::string("/dev/") + name, stage + "/" + name);
    }
    if (!devices.log_socket.empty()) {
        plan.files.emplace_back(devices.log_socket, stage + "/log");
    }
    plan.pts = stage + "/pts";
    plan.links = {{"pts/ptmx", stage + "/ptmx"},
                  {"/proc/self/fd", stage + "/fd"},
                  {"/proc/self/fd/0", stage + "/stdin"},
                  {"/proc/self/fd/1", stage + "/stdout"},
                  {"/proc/self/fd/2", stage + "/stderr"}};
    return plan;
}

// In the child, after its mount namespace is private: a tmpfs put together in the stage and
// then moved over /dev, so that what the machine's /dev holds beside the planned entries (its
// /dev/log first of all) is out of the program's reach.
void put_devices_in_place(const DevicesPlan& plan) {
    const char* stage = plan.stage.c_str();
    if (mount("tmpfs", stage, "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755") != 0) {
        fail_in_child("cannot mount a tmpfs on", stage);
    }
    for (const auto& [from, onto] : plan.files) {
        int fd = open(onto.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || close(fd) != 0 ||
            mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            fail_in_child("cannot bind over", onto.c_str());
        }
    }
    if (mkdir(plan.pts.c_str(), 0755) != 0 ||
        mount("/dev/pts", plan.pts.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        fail_in_child("cannot bind over", plan.pts.c_str());
    }
    for (const auto& [target, link] : plan.links) {
        if (symlink(target.c_str(), link.c_str()) != 0) {
            fail_in_child("cannot link", link.c_str());
        }
    }
    if (mount(stage, "/dev", nullptr, MS_MOVE, nullptr) != 0) {
        fail_in_child("cannot move over /dev", stage);
    }
}

[[noreturn]] void become_program(char* const* argv, char* const* envp, const ChildEnds& ends,
                                 const ProcessOptions& options, const DevicesPlan& devices,
                                 pid_t parent) {
    // A parent that ended before the request took effect would never send the signal.
    if (prctl(PR_SET_PDEATHSIG, options.parent_death_signal) != 0 || getppid() != parent) {
        _exit(127);
    }
    // The test ignores SIGPIPE; the program must not inherit that.
    signal(SIGPIPE, SIG_DFL);
    if (!move_to(ends.in, STDIN_FILENO) || !move_to(ends.out, STDOUT_FILENO) ||
        !move_to(ends.err, STDERR_FILENO)) {
        _exit(127);
    }
    if (ends.terminal >= 0 && (setsid() < 0 || ioctl(ends.terminal, TIOCSCTTY, 0) != 0)) {
        fail_in_child("cannot take the terminal", "");
    }
    if (!options.folders.empty() || !devices.stage.empty()) {
        // Private all the way down, so that the bindings never show through to the machine's
        // namespace, whatever propagation its mounts have.
        if (unshare(CLONE_NEWNS) != 0) {
            fail_in_child("cannot unshare", "the mount namespace");
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            fail_in_child("cannot make private", "/");
        }
        for (const FolderInPlaceOf& folder : options.folders) {
            if (mount(folder.from.c_str(), folder.onto.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                fail_in_child("cannot bind over", folder.onto.c_str());
            }
        }
        if (!devices.stage.empty()) {
            put_devices_in_place(devices);
        }
    }
    execvpe(argv[0], argv, envp);
    fail_in_child("cannot run", argv[0]);
}

// Makes the program's descriptors, and the test's sides of them into the ChildProcess's fields.
bool make_ends(const ProcessOptions& options, ChildEnds& ends, int& in_fd, int& out_fd, int& err_fd,
               int& terminal_fd) {
    int ends_of[2];
    if (options.terminal_io) {
        // Standard input and output are the terminal, opened below.
    } else if (options.stdin_text.empty()) {
        ends.in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else if (pipe2(ends_of, O_CLOEXEC) == 0) {
        ends.in = ends_of[0];
        in_fd = ends_of[1];
        // Fed bit by bit between reads, so that neither side waits on a full pipe.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    if (!options.terminal_io && pipe2(ends_of, O_CLOEXEC) == 0) {
        out_fd = ends_of[0];
        ends.out = ends_of[1];
    }
    if (!options.err_file.empty()) {
        ends.err = open(options.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } else if (pipe2(ends_of, O_CLOEXEC) == 0) {
        err_fd = ends_of[0];
        ends.err = ends_of[1];
    }
    if (options.terminal || options.terminal_io) {
        terminal_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The test keeps the program's side open as well while it runs, so that the terminal
        // never hangs up under the test before the program has taken it.
        if (terminal_fd < 0 || grantpt(terminal_fd) != 0 || unlockpt(terminal_fd) != 0 ||
            (ends.terminal = open(ptsname(terminal_fd), O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
            return false;
        }
        const winsize size{24, 80, 0, 0};
        ioctl(terminal_fd, TIOCSWINSZ, &size);
        if (options.terminal_io) {
            ends.in = open(ptsname(terminal_fd), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ends.out = open(ptsname(terminal_fd), O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
    }
    return ends.in >= 0 && ends.out >= 0 && ends.err >= 0;
}

int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : -1;
}

int milliseconds_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
    : stdin_text_(options.terminal_io ? "" : options.stdin_text),
      terminal_io_(options.terminal_io) {
    // A program that ends before reading all of its input must not end the test.
    signal(SIGPIPE, SIG_IGN);
    // Everything the child needs is made before fork: after it, only system calls.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = environment_with(options.env);
    std::vector<char*> argument_pointers = pointers_to(arguments);
    std::vector<char*> environment_pointers = pointers_to(environment);
    DevicesPlan devices;
    if (options.devices) {
        char stage[] = "/tmp/program-dev.XXXXXX";
        if (mkdtemp(stage) == nullptr) {
            ADD_FAILURE() << "cannot make a folder for the program's /dev: "
                          << std::strerror(errno);
            return;
        }
        devices_stage_ = stage;
        devices = plan_devices(devices_stage_, *options.devices);
    }
    ChildEnds ends;
    if (argv.empty() || !make_ends(options, ends, in_fd_, out_fd_, err_fd_, terminal_fd_)) {
        ADD_FAILURE() << "cannot start a program: " << std::strerror(errno);
        close_streams();
        return;
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        become_program(argument_pointers.data(), environment_pointers.data(), ends, options,
                       devices, parent);
    }
    if (pid_ < 0) {
        ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
        close_streams();
        return;
    }
    // The terminal's far side stays open in the test until the program is finished.
    if (ends.terminal >= 0) {
        terminal_side_ = ends.terminal;
        ends.terminal = -1;
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    close_streams();
    remove_devices_stage();
}

void ChildProcess::remove_devices_stage() {
    // The program's /dev was mounted in its own namespace, which ended with it: the stage is an
    // empty folder again here.
    if (!devices_stage_.empty()) {
        rmdir(devices_stage_.c_str());
        devices_stage_.clear();
    }
}

void ChildProcess::kill(int signal_number) const {
    if (pid_ > 0) {
        ::kill(pid_, signal_number);
    }
}

void ChildProcess::close_streams() {
    for (int* fd : {&in_fd_, &out_fd_, &err_fd_, &terminal_fd_, &terminal_side_}) {
        close_fd(*fd);
    }
}

void ChildProcess::serve_streams(Clock::time_point deadline) {
    std::vector<pollfd> polled;
    if (in_fd_ >= 0) {
        polled.push_back({in_fd_, POLLOUT, 0});
    }
    for (int fd : {out_fd_, err_fd_, terminal_fd_}) {
        if (fd >= 0) {
            polled.push_back({fd, POLLIN, 0});
        }
    }
    if (poll(polled.data(), polled.size(), milliseconds_until(deadline)) <= 0) {
        return;  // the deadline, or a signal: the caller looks at the clock
    }
    for (const pollfd& entry : polled) {
        if (entry.revents == 0) {
            continue;
        }
        if (entry.fd == in_fd_) {
            ssize_t count =
                write(in_fd_, stdin_text_.data() + written_, stdin_text_.size() - written_);
            if (count > 0) {
                written_ += static_cast<size_t>(count);
            }
            if ((count < 0 && errno != EAGAIN) || written_ == stdin_text_.size()) {
                close_fd(in_fd_);
            }
            continue;
        }
        char buffer[65536];
        ssize_t count = read(entry.fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (entry.fd == terminal_fd_) {
            // What the terminal echoes is not looked at, unless it is the program's output.
            if (count <= 0) {
                close_fd(terminal_fd_);
            } else if (terminal_io_) {
                result_.out.append(buffer, count);
            }
        } else if (count > 0) {
            (entry.fd == out_fd_ ? result_.out : result_.err).append(buffer, count);
        } else {
            close_fd(entry.fd == out_fd_ ? out_fd_ : err_fd_);
        }
    }
}

std::string ChildProcess::read_line(int timeout_seconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    size_t end = std::string::npos;
    while ((end = result_.out.find('\n')) == std::string::npos && out_fd_ >= 0 &&
           Clock::now() < deadline) {
        serve_streams(deadline);
    }
    if (end == std::string::npos) {
        return "";
    }
    std::string line = result_.out.substr(0, end);
    result_.out.erase(0, end + 1);
    return line;
}

bool ChildProcess::wait_for_output(const std::string& text, int timeout_seconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    int output_fd = terminal_io_ ? terminal_fd_ : out_fd_;
    size_t at = std::string::npos;
    while ((at = result_.out.find(text, output_seen_)) == std::string::npos && output_fd >= 0 &&
           Clock::now() < deadline) {
        serve_streams(deadline);
        output_fd = terminal_io_ ? terminal_fd_ : out_fd_;
    }
    if (at == std::string::npos) {
        return false;
    }
    output_seen_ = at + text.size();
    return true;
}

bool ChildProcess::wait_for_key_by_key_input(int timeout_seconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    termios modes{};
    // The terminal's modes are the program's to change: they are looked at again after each
    // short wait, while the program's output is served.
    while (terminal_fd_ >= 0 && tcgetattr(terminal_fd_, &modes) == 0 &&
           (modes.c_lflag & ICANON) != 0 && Clock::now() < deadline) {
        serve_streams(std::min(deadline, Clock::now() + std::chrono::milliseconds(5)));
    }
    return terminal_fd_ >= 0 && (modes.c_lflag & ICANON) == 0;
}

bool ChildProcess::type(const std::string& text) {
    return terminal_fd_ >= 0 &&
           write(terminal_fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

RunResult ChildProcess::finish(int timeout_seconds,
                               const std::function<void(const RunResult&)>& on_output) {
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    bool killed = false;
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        if (Clock::now() >= deadline) {
            if (killed) {
                break;  // a process the program started keeps the pipes open
            }
            kill(SIGKILL);
            killed = true;
            deadline = Clock::now() + kKilledGrace;
        }
        const size_t seen = result_.out.size() + result_.err.size();
        serve_streams(deadline);
        if (on_output && result_.out.size() + result_.err.size() != seen) {
            on_output(result_);
        }
    }
    // The terminal stays open on the test's side: what the program wrote there last is read
    // now that it has ended.
    while (terminal_io_ && terminal_fd_ >= 0) {
        pollfd ready{terminal_fd_, POLLIN, 0};
        char buffer[65536];
        ssize_t count = 0;
        if (poll(&ready, 1, 0) <= 0 || (count = read(terminal_fd_, buffer, sizeof buffer)) <= 0) {
            break;
        }
        result_.out.append(buffer, count);
    }
    // The program's side, in whatever mode the program left it, gives what is still to be read:
    // a line at a time in the terminal's line mode, as a shell would read it.
    termios modes{};
    result_.terminal_in_line_mode = terminal_io_ && terminal_side_ >= 0 &&
                                    tcgetattr(terminal_side_, &modes) == 0 &&
                                    (modes.c_lflag & ICANON) != 0;
    if (terminal_io_ && terminal_side_ >= 0) {
        pollfd ready{terminal_side_, POLLIN, 0};
        char buffer[4096];
        ssize_t count = 0;
        while (poll(&ready, 1, 0) > 0 &&
               (count = read(terminal_side_, buffer, sizeof buffer)) > 0) {
            result_.unread_typing.append(buffer, count);
        }
    }
    close_streams();
    RunResult result = std::move(result_);
    result_ = {};
    int wait_status = 0;
    if (pid_ > 0) {
        while (waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
        }
        result.status = status_of(wait_status);
    }
    pid_ = -1;
    remove_devices_stage();
    return result;
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& stdin_text,
                      const EnvironmentChanges& env, int timeout_seconds) {
    ProcessOptions options;
    options.env = env;
    options.stdin_text = stdin_text;
    return ChildProcess(argv, options).finish(timeout_seconds);
}

TerminalRun run_on_terminal(const std::vector<std::string>& argv, const std::string& stdin_text,
                            const EnvironmentChanges& env, const std::string& prompt,
                            const std::vector<std::string>& typed_lines, int timeout_seconds) {
    ProcessOptions options;
    options.env = env;
    options.stdin_text = stdin_text;
    options.terminal = true;
    ChildProcess program(argv, options);
    // The prompt goes to standard output after the terminal has been set up for the answer,
    // so a line typed once it shows is read by that prompt.
    TerminalRun run;
    size_t typed = 0;
    run.result = program.finish(timeout_seconds, [&](const RunResult& so_far) {
        run.prompts = static_cast<int>(count_of(so_far.out, prompt));
        while (typed < static_cast<size_t>(run.prompts) && typed < typed_lines.size()) {
            EXPECT_TRUE(program.type(typed_lines[typed++] + "\n"))
                << "cannot type on the terminal: " << std::strerror(errno);
        }
    });
    return run;
}

}  // namespace testing_support
