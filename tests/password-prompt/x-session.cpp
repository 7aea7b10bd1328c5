#include "x-session.h"

#include <signal.h>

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

    // Xvfb writes the display number it chose to the descriptor named by -displayfd, here its
    // standard output, once it accepts connections. Ended by SIGTERM, it removes its lock file.
    ProcessOptions options;
    options.err_file = "/dev/null";
    options.parent_death_signal = SIGTERM;
    xvfb_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset",
                                 "-screen", "0", "1024x768x24"},
        options);
    const std::string number = xvfb_->read_line(60);
    if (number.empty()) {
        error_ = "Xvfb did not start";
        return;
    }
    display_ = ":" + number;
}

XSession::~XSession() {
    end_server();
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

RunResult XSession::run(const std::vector<std::string>& argv) const {
    // Bounds only: on a busy machine a tool that answers at once on an idle one may take
    // seconds.
    return testing_support::run_program(argv, "", environment(), 60);
}

unsigned long XSession::find_window(const std::string& title, int timeout_seconds) const {
    unsigned long window = 0;
    // The title is matched as a whole; a test's titles hold no regular expression characters.
    poll_until(timeout_seconds, [&] {
        const RunResult found =
            run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        window = std::strtoul(first_line(found.out).c_str(), nullptr, 10);
        return window != 0;
    });
    return window;
}

bool XSession::wait_until_gone(const std::string& title, int timeout_seconds) const {
    return poll_until(timeout_seconds, [&] {
        return run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).out.empty();
    });
}

std::string XSession::window_title(unsigned long window) const {
    const RunResult shown =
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
        const RunResult focused = run({"xdotool", "getwindowfocus"});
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

std::unique_ptr<ChildProcess> XSession::hold_clipboard(const std::string& text) const {
    ProcessOptions options;
    options.env = environment();
    options.stdin_text = text;
    // -quiet keeps it in the foreground; it says this line once it owns the selection.
    auto holder = std::make_unique<ChildProcess>(
        std::vector<std::string>{"bash", "-c", "exec xclip -quiet -selection clipboard -in 2>&1"},
        options);
    if (holder->read_line(60) != "Waiting for selection requests, Control-C to quit") {
        return nullptr;
    }
    return holder;
}

bool XSession::wait_for_primary_selection(const std::string& text, int timeout_seconds) const {
    return poll_until(timeout_seconds, [&] {
        return run({"xclip", "-out", "-selection", "primary"}).out == text;
    });
}

void XSession::stop_server() {
    if (xvfb_) {
        xvfb_->kill(SIGSTOP);
    }
}

void XSession::continue_server() {
    if (xvfb_) {
        xvfb_->kill(SIGCONT);
    }
}

void XSession::end_server() {
    if (xvfb_) {
        // A stopped server takes SIGTERM only once it goes on.
        xvfb_->kill(SIGCONT);
        xvfb_->kill(SIGTERM);
        xvfb_->finish(30);
        xvfb_.reset();
    }
}

}  // namespace kesso_testing
