#include "x-session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace kesso_testing {

namespace {

// A short polling loop: xdotool's own --sync waits half a second between looks.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

template <typename Check>
bool poll_until(int timeout_seconds, Check check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (!check()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

XSession::XSession() {
    char runtime_template[] = "/tmp/kesso-test-runtime-XXXXXX";  // mkdtemp makes it 0700
    if (mkdtemp(runtime_template) == nullptr) {
        error_ = "cannot create a runtime folder";
        return;
    }
    runtime_dir_ = runtime_template;

    // Xvfb writes the display number it chose to the descriptor named by -displayfd once it
    // accepts connections.
    int number_pipe[2];
    if (pipe2(number_pipe, O_CLOEXEC) != 0) {
        error_ = "cannot create a pipe";
        return;
    }
    const std::string fd_text = std::to_string(number_pipe[1]);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        fcntl(number_pipe[1], F_SETFD, 0);
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-nolisten", "tcp", "-noreset",
               "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(number_pipe[1]);

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd = {number_pipe[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[32];
        const ssize_t got = read(number_pipe[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        number.append(buffer, static_cast<size_t>(got));
    }
    close(number_pipe[0]);
    if (number.find('\n') == std::string::npos) {
        error_ = "Xvfb did not start";
        return;
    }
    display_ = ":" + first_line(number);
}

XSession::~XSession() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (!runtime_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime_dir_, ignored);
    }
}

EnvironmentChanges XSession::environment() const {
    return {
        {"DISPLAY", display_},
        {"XDG_RUNTIME_DIR", runtime_dir_},
        {"LC_ALL", "C.UTF-8"},
    };
}

ProgramResult XSession::run(const std::vector<std::string>& argv) const {
    // Bounds only: on a busy machine a tool that answers at once on an idle one may take
    // seconds.
    return run_program(argv, environment(), 60);
}

unsigned long XSession::find_window(const std::string& title, int timeout_seconds) const {
    unsigned long window = 0;
    // The title is matched as a whole; a test's titles hold no regular expression characters.
    poll_until(timeout_seconds, [&] {
        const ProgramResult found =
            run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        window = std::strtoul(first_line(found.out).c_str(), nullptr, 10);
        return window != 0;
    });
    return window;
}

std::string XSession::window_title(unsigned long window) const {
    const ProgramResult shown =
        run({"xprop", "-id", std::to_string(window), "-notype", "_NET_WM_NAME"});
    // _NET_WM_NAME = "CUPS password"
    const std::string line = first_line(shown.out);
    const auto open = line.find('"');
    const auto close = line.rfind('"');
    if (open == std::string::npos || close == open) {
        return "(no title: " + line + ")";
    }
    return line.substr(open + 1, close - open - 1);
}

bool XSession::wait_for_focus(unsigned long window, int timeout_seconds) const {
    return poll_until(timeout_seconds, [&] {
        const ProgramResult focused = run({"xdotool", "getwindowfocus"});
        return std::strtoul(first_line(focused.out).c_str(), nullptr, 10) == window;
    });
}

bool XSession::bind_keys(const std::string& text) const {
    return run({std::string(BIND_KEYS_PROGRAM), text}).status == 0;
}

bool XSession::type(const std::string& text) const {
    return run({"xdotool", "type", "--delay", "15", "--", text}).status == 0;
}

bool XSession::key(const std::string& keys) const {
    return run({"xdotool", "key", "--delay", "15", keys}).status == 0;
}

bool XSession::close_window(unsigned long window) const {
    return run({std::string(CLOSE_WINDOW_PROGRAM), std::to_string(window)}).status == 0;
}

bool XSession::screenshot(unsigned long window, const std::string& png_path) const {
    return run({"import", "-window", std::to_string(window), png_path}).status == 0;
}

}  // namespace kesso_testing
