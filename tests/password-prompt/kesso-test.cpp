// kesso as its caller and its user meet it: the real program in a real X server, typed into
// with xdotool, judged by the exact bytes on its standard output and its exit status.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "x-session.h"

namespace kesso_testing {
namespace {

namespace fs = std::filesystem;

const std::string kKesso = std::string(TEST_BIN_DIR) + "/kesso";

// What a person does in the dialog: types text, or presses keys named by X keysyms; or what
// happens to kesso from outside while its window is open: a signal.
struct Action {
    enum Kind { Type, Keys, Signal } kind;
    std::string text;
    int signal_number = 0;
};
Action typed(const std::string& text) {
    return {Action::Type, text};
}
Action keys(const std::string& names) {
    return {Action::Keys, names};
}
Action signal_sent(int number) {
    return {Action::Signal, "", number};
}

std::string quoted(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& argument : argv) {
        text += " '" + argument + "'";
    }
    return text;
}

// One run of kesso with its window: how it is started and what is done in the window.
struct Visit {
    std::vector<std::string> arguments;  // after kesso's name
    std::vector<Action> actions;
    bool close_window = false;  // then closed as a window manager does
    std::optional<std::string> lang = "C.UTF-8";
    std::string title = "CUPS password";
    std::vector<FolderInPlaceOf> folders;
    EnvironmentChanges env;  // on top of the X session's
    // When not empty, a bash command that starts kesso as "$0" with its arguments as "$@",
    // for descriptors a caller may hand over closed or broken.
    std::string shell;
};

class KessoOnScreen : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(x_.ready()) << x_.error(); }

    // Starts kesso, waits for its window and works it with the actions; returns what kesso
    // hands back.
    RunResult answer_dialog(const Visit& visit) {
        std::vector<std::string> argv = {kKesso};
        if (!visit.shell.empty()) {
            argv = {"bash", "-c", visit.shell, kKesso};
        }
        argv.insert(argv.end(), visit.arguments.begin(), visit.arguments.end());
        EnvironmentChanges env = x_.environment();
        env["LANG"] = visit.lang;
        for (const auto& [name, value] : visit.env) {
            env[name] = value;
        }
        for (const Action& action : visit.actions) {
            if (action.kind == Action::Type) {
                EXPECT_TRUE(x_.bind_keys(action.text));
            }
        }
        ProcessOptions options;
        options.env = env;
        options.folders = visit.folders;
        ChildProcess kesso(argv, options);

        const unsigned long window = x_.find_window(visit.title);
        EXPECT_NE(0u, window) << "no window titled '" << visit.title << "'";
        if (window != 0) {
            EXPECT_EQ(visit.title, x_.window_title(window));
            // Without a window manager Qt focuses the modal dialog itself; keys typed before
            // that would go nowhere.
            EXPECT_TRUE(x_.wait_for_focus(window));
            for (const Action& action : visit.actions) {
                if (action.kind == Action::Type) {
                    EXPECT_TRUE(x_.type(action.text));
                } else if (action.kind == Action::Signal) {
                    kesso.kill(action.signal_number);
                } else {
                    std::istringstream names(action.text);
                    for (std::string name; names >> name;) {
                        EXPECT_TRUE(x_.key(name));
                    }
                }
            }
            if (visit.close_window) {
                EXPECT_TRUE(x_.close_window(window));
            }
        }
        return kesso.finish(window != 0 ? 60 : 1);
    }

    RunResult answer_dialog(const std::vector<std::string>& arguments,
                            const std::vector<Action>& actions, bool close_window = false,
                            const std::optional<std::string>& lang = "C.UTF-8",
                            const std::string& title = "CUPS password",
                            const std::vector<FolderInPlaceOf>& folders = {}) {
        Visit visit;
        visit.arguments = arguments;
        visit.actions = actions;
        visit.close_window = close_window;
        visit.lang = lang;
        visit.title = title;
        visit.folders = folders;
        return answer_dialog(visit);
    }

    XSession x_;
};

TEST_F(KessoOnScreen, OkHandsBackTheLoginAndThePassword) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<Action> actions;
        std::string want;
    } kCases[] = {
        {"login given, password typed",
         {"first", "alice"},
         {typed("secret"), keys("Return")},
         "alice\nsecret"},
        {"spaces and letters outside ASCII kept as they are",
         {"first", " Jürgen Ø "},
         {typed(" pä ss wö "), keys("Return")},
         " Jürgen Ø \n pä ss wö "},
        {"no login given: the login field comes first",
         {},
         {typed("bob"), keys("Tab"), typed("pw"), keys("Return")},
         "bob\npw"},
        {"one argument only: still no login",
         {"first"},
         {typed("bob"), keys("Tab"), typed("pw"), keys("Return")},
         "bob\npw"},
        {"Ok pressed with Tab and space",
         {"first", "carol", "third is ignored"},
         {typed("pw"), keys("Tab space")},
         "carol\npw"},
        {"a toolkit option does not shift the arguments",
         {"-style", "fusion", "first", "dave"},
         {typed("pw"), keys("Return")},
         "dave\npw"},
        {"a line feed given with the login is dropped",
         {"first", "eve\n"},
         {typed("pw"), keys("Return")},
         "eve\npw"},
        // Escape after Return ends the run should Return not have pressed Ok.
        {"password typed first, then the login",
         {},
         {keys("Tab"), typed("pw"), keys("shift+Tab"), typed("fay"), keys("Return Escape")},
         "fay\npw"},
    };
    for (auto const& [name, arguments, actions, want] : kCases) {
        SCOPED_TRACE(std::string(name) + ":" + quoted(arguments));
        const RunResult result = answer_dialog(arguments, actions);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ(want, result.out);
        EXPECT_EQ("", result.err);
    }
}

TEST_F(KessoOnScreen, AnyOtherWayOutGivesNothingAndStatus255) {
    const struct {
        const char* name;
        std::vector<Action> actions;
        bool close_window;
    } kCases[] = {
        {"Escape", {typed("pw"), keys("Escape")}, false},
        {"Cancel", {typed("pw"), keys("Tab Tab space")}, false},
        {"window closed", {typed("pw")}, true},
        {"window closed at once", {}, true},
        {"Return while Ok is disabled, then Escape", {typed("  "), keys("Return Escape")}, false},
        {"login emptied after Ok was enabled, then Return and Escape",
         {typed("pw"), keys("shift+Tab ctrl+a BackSpace Return Escape")},
         false},
        // Asked to end, kesso ends as on Cancel rather than by the signal.
        {"SIGTERM", {typed("pw"), signal_sent(SIGTERM)}, false},
        {"SIGINT", {typed("pw"), signal_sent(SIGINT)}, false},
        {"SIGHUP", {typed("pw"), signal_sent(SIGHUP)}, false},
    };
    for (auto const& [name, actions, close_window] : kCases) {
        SCOPED_TRACE(name);
        const RunResult result = answer_dialog({"first", "alice"}, actions, close_window);
        EXPECT_EQ(255, result.status);
        EXPECT_EQ("", result.out);
        EXPECT_EQ("", result.err);
    }
}

TEST_F(KessoOnScreen, ACrashLeavesNoCoreFileBehind) {
    char folder_template[] = "/tmp/kesso-test-crash-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder_template));
    const fs::path folder = folder_template;
    // Core files allowed as large as they come, written to a folder of its own: only kesso
    // itself can keep its memory, the typed password with it, off the disk.
    EnvironmentChanges env = x_.environment();
    env["LANG"] = "C.UTF-8";
    ProcessOptions options;
    options.env = env;
    const std::string kInFolder =
        R"(cd "$1" && { ulimit -c unlimited || true; } && echo ready && exec "$2" "${@:3}")";

    // The control: a program that keeps core dumps on, started and killed the same way, must
    // leave its core file there. Where none is written at all (a hard limit of 0) or the
    // system sends it elsewhere (a core_pattern that pipes it to a program), an empty folder
    // would prove nothing.
    {
        ChildProcess dumping({"bash", "-c", kInFolder, "bash", folder, "sleep", "600"}, options);
        ASSERT_EQ("ready", dumping.read_line(60));
        // bash itself lets SIGQUIT pass: the signal must find sleep.
        const std::string comm = "/proc/" + std::to_string(dumping.pid()) + "/comm";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (std::string name; name != "sleep" && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream(comm) >> name;
        }
        dumping.kill(SIGQUIT);
        EXPECT_EQ(128 + SIGQUIT, dumping.finish(60).status);
    }
    if (fs::is_empty(folder)) {
        fs::remove_all(folder);
        GTEST_SKIP() << "no core file lands where the process runs here: nothing to tell apart";
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }

    ChildProcess kesso({"bash", "-c", kInFolder, "bash", folder, kKesso, "first", "alice"},
                       options);
    ASSERT_EQ("ready", kesso.read_line(60));
    const unsigned long window = x_.find_window("CUPS password");
    ASSERT_NE(0u, window);
    ASSERT_TRUE(x_.wait_for_focus(window));
    ASSERT_TRUE(x_.type("secret"));
    kesso.kill(SIGQUIT);  // its default action dumps core
    const RunResult result = kesso.finish(60);
    EXPECT_EQ(128 + SIGQUIT, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(fs::is_empty(folder)) << "a core file was written";
    fs::remove_all(folder);
}

TEST(Kesso, WithoutAReachableDisplayDoesNothing) {
    const std::optional<std::string> kDisplays[] = {
        std::nullopt,       // unset
        ":59000",           // no server listens there
        "127.0.0.1:59000",  // nor on its TCP port
    };
    for (const auto& display : kDisplays) {
        SCOPED_TRACE("DISPLAY " + display.value_or("unset"));
        const RunResult result = testing_support::run_program({kKesso, "first", "alice"}, "",
                                                              {{"DISPLAY", display}}, 60);
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("", result.out);
        EXPECT_EQ("", result.err);
    }
}

// A listening socket at 127.0.0.1 on port 6000 + N, where the X library looks for display
// 127.0.0.1:N; -1 when no number was free. Free numbers are searched from a point of this
// process's own, so that runs side by side rarely try the same ones.
int listen_as_a_display(int& number) {
    const int start = static_cast<int>(getpid() % 800);
    for (int step = 0; step < 800; ++step) {
        number = 100 + (start + step) % 800;
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(6000 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(fd, 16) == 0) {
            return fd;
        }
        close(fd);
    }
    return -1;
}

// A display at 127.0.0.1:N that takes every connection and never says a word: a listener
// whose connections the kernel completes from its backlog. The X library's greeting goes out
// and no answer ever comes back.
class SilentDisplay {
  public:
    SilentDisplay() : fd_(listen_as_a_display(number_)) {}
    ~SilentDisplay() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    bool ready() const { return fd_ >= 0; }
    std::string name() const { return "127.0.0.1:" + std::to_string(number_); }

  private:
    int number_ = 0;  // before fd_, which sets it
    int fd_ = -1;
};

// A display at 127.0.0.1:N that passes every connection on to a real X server, until it is
// told to stall: from then on it moves no byte either way and keeps every connection open, as
// a forwarded connection does whose network stops carrying packets. The start-up check passes,
// and the toolkit's next round trip never comes back.
class StallingDisplay {
  public:
    // x_display: ":M", the server's local socket.
    explicit StallingDisplay(const std::string& x_display)
        : socket_path_("/tmp/.X11-unix/X" + x_display.substr(1)),
          listener_(listen_as_a_display(number_)) {
        if (listener_ >= 0 && pipe2(wake_, O_CLOEXEC) == 0) {
            thread_ = std::thread([this] { pass_on(); });
        }
    }
    ~StallingDisplay() {
        if (thread_.joinable()) {
            [[maybe_unused]] const ssize_t written = write(wake_[1], "q", 1);
            thread_.join();
        }
        for (int fd : {listener_, wake_[0], wake_[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    StallingDisplay(const StallingDisplay&) = delete;
    StallingDisplay& operator=(const StallingDisplay&) = delete;

    bool ready() const { return thread_.joinable(); }
    std::string name() const { return "127.0.0.1:" + std::to_string(number_); }
    void stall() {
        stalled_ = true;
        [[maybe_unused]] const ssize_t written = write(wake_[1], "s", 1);
    }

  private:
    int connect_to_server() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        socket_path_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // One thread moves the bytes of every connection, each pair a client's and the server's.
    void pass_on() {
        std::vector<std::pair<int, int>> pairs;
        for (;;) {
            std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}};
            if (!stalled_) {
                watched.push_back({listener_, POLLIN, 0});
                for (const auto& [client, server] : pairs) {
                    watched.push_back({client, POLLIN, 0});
                    watched.push_back({server, POLLIN, 0});
                }
            }
            if (poll(watched.data(), watched.size(), -1) < 0) {
                continue;
            }
            if (watched[0].revents != 0) {
                char command = 0;
                if (read(wake_[0], &command, 1) == 1 && command == 'q') {
                    break;
                }
                continue;
            }
            if (watched[1].revents != 0) {
                const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = client >= 0 ? connect_to_server() : -1;
                if (server >= 0) {
                    pairs.push_back({client, server});
                } else if (client >= 0) {
                    close(client);
                }
            }
            for (size_t i = 2; i < watched.size(); ++i) {
                if (watched[i].revents == 0) {
                    continue;
                }
                auto& pair = pairs[(i - 2) / 2];
                const int from = watched[i].fd;
                const int to = from == pair.first ? pair.second : pair.first;
                char buffer[65536];
                const ssize_t got = read(from, buffer, sizeof buffer);
                if (got <= 0 || write(to, buffer, static_cast<size_t>(got)) != got) {
                    shutdown(pair.first, SHUT_RDWR);
                    shutdown(pair.second, SHUT_RDWR);
                }
            }
        }
        for (const auto& [client, server] : pairs) {
            close(client);
            close(server);
        }
    }

    std::string socket_path_;
    int number_ = 0;  // before listener_, which sets it
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stalled_{false};
    std::thread thread_;
};

// The check has a deadline of 10 seconds: a caller is never held by a display that does not
// answer, nor given up on by one that is merely slow. The bounds around it are loose, for a
// busy machine, yet tell it from no deadline (the harness's 60 seconds) and from a short one.
TEST(Kesso, ADisplayThatNeverAnswersCountsAsNone) {
    SilentDisplay silent;
    ASSERT_TRUE(silent.ready()) << "no free port for a display";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string> display;
    } kCases[] = {
        {"named by DISPLAY", {"first", "alice"}, silent.name()},
        {"named by -display", {"-display", silent.name(), "first", "alice"}, std::nullopt},
    };
    for (auto const& [name, arguments, display] : kCases) {
        SCOPED_TRACE(name);
        std::vector<std::string> argv = {kKesso};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = testing_support::run_program(argv, "", {{"DISPLAY", display}}, 60);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("", result.out);
        EXPECT_EQ("", result.err);
        EXPECT_GE(took, std::chrono::milliseconds(9500)) << "gave up before the deadline";
        EXPECT_LT(took, std::chrono::seconds(30)) << "waited well past the deadline";
    }
}

// Whatever platform the caller's environment or arguments ask of the toolkit, the window
// shows on the X display that was checked.
TEST_F(KessoOnScreen, TheWindowIsAlwaysOnTheXDisplay) {
    const struct {
        const char* name;
        EnvironmentChanges env;
        std::vector<std::string> arguments;
    } kCases[] = {
        {"QT_QPA_PLATFORM=offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {"first", "alice"}},
        {"QT_QPA_PLATFORM=minimal", {{"QT_QPA_PLATFORM", "minimal"}}, {"first", "alice"}},
        {"QT_QPA_PLATFORM=wayland", {{"QT_QPA_PLATFORM", "wayland"}}, {"first", "alice"}},
        {"-platform offscreen", {}, {"-platform", "offscreen", "first", "alice"}},
        {"--platform minimal after the positions",
         {{"QT_QPA_PLATFORM", "xcb"}},
         {"first", "alice", "--platform", "minimal"}},
    };
    for (auto const& [name, env, arguments] : kCases) {
        SCOPED_TRACE(name);
        Visit visit;
        visit.arguments = arguments;
        visit.env = env;
        visit.actions = {typed("pw"), keys("Return")};
        const RunResult result = answer_dialog(visit);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ("alice\npw", result.out);
    }
}

// The toolkit's -display names the display that is checked, and the one the window then
// goes to; DISPLAY counts only without it.
TEST_F(KessoOnScreen, TheDisplayOptionNamesTheDisplayChecked) {
    const struct {
        const char* name;
        std::optional<std::string> display;
        const char* option;
    } kCases[] = {
        {"-display, DISPLAY unset", std::nullopt, "-display"},
        {"--display, DISPLAY unreachable", ":59000", "--display"},
    };
    for (auto const& [name, display, option] : kCases) {
        SCOPED_TRACE(name);
        Visit visit;
        visit.arguments = {option, x_.display(), "first", "alice"};
        visit.env = {{"DISPLAY", display}};
        visit.actions = {typed("pw"), keys("Return")};
        const RunResult result = answer_dialog(visit);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ("alice\npw", result.out);
    }

    // The reachable DISPLAY does not stand in for an unreachable -display.
    EnvironmentChanges env = x_.environment();
    const RunResult result =
        testing_support::run_program({kKesso, "-display", ":59000", "first", "alice"}, "", env, 60);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("", result.err);
}

// Status 1 promises that the answer arrived: when it cannot be written whole, or standard
// output was closed (the X connection would otherwise take its place), the status is 255.
// Closed input and error descriptors change nothing for the caller.
TEST_F(KessoOnScreen, AnAnswerThatCannotBeDeliveredIsNone) {
    const struct {
        const char* name;
        std::string shell;
        int want_status;
        std::string want_out;
    } kCases[] = {
        {"standard output full", R"(exec "$0" "$@" >/dev/full)", 255, ""},
        // The only reader of the pipe is closed before kesso starts.
        {"a pipe that nobody reads",
         R"(dir=$(mktemp -d) && mkfifo "$dir/pipe" && exec 3<>"$dir/pipe" 4>"$dir/pipe" 3<&- &&
            rm -r "$dir" && exec "$0" "$@" >&4 4>&-)",
         255, ""},
        {"standard output closed", R"(exec "$0" "$@" >&-)", 255, ""},
        {"all three closed", R"(exec "$0" "$@" <&- >&- 2>&-)", 255, ""},
        {"standard input and error closed", R"(exec "$0" "$@" <&- 2>&-)", 1, "alice\npw"},
    };
    for (auto const& [name, shell, want_status, want_out] : kCases) {
        SCOPED_TRACE(name);
        Visit visit;
        visit.arguments = {"first", "alice"};
        visit.actions = {typed("pw"), keys("Return")};
        visit.shell = shell;
        const RunResult result = answer_dialog(visit);
        EXPECT_EQ(want_status, result.status);
        EXPECT_EQ(want_out, result.out);
        EXPECT_EQ("", result.err);
    }
}

// An answer that waits for a reader who never reads: standard output is a pipe that is full and
// stays open. After Ok the window is gone before the answer is written, and a signal still
// ends kesso, with no answer, though it is blocked in the write.
TEST_F(KessoOnScreen, AnAnswerNobodyReadsLeavesNoWindowAndEndsOnASignal) {
    EnvironmentChanges env = x_.environment();
    env["LANG"] = "C.UTF-8";
    ProcessOptions options;
    options.env = env;
    // dd fills the pipe until a write would block; kesso's output is the only end left.
    ChildProcess kesso({"bash", "-c", R"(
        dir=$(mktemp -d) && mkfifo "$dir/pipe" && exec 3<>"$dir/pipe" || exit 1
        dd if=/dev/zero of="$dir/pipe" bs=1 oflag=nonblock status=none 2>/dev/null
        rm -r "$dir" && exec "$0" "$@" >&3 3>&-)",
                        kKesso, "first", "alice"},
                       options);
    const unsigned long window = x_.find_window("CUPS password");
    ASSERT_NE(0u, window);
    ASSERT_TRUE(x_.wait_for_focus(window));
    ASSERT_TRUE(x_.type("pw"));
    ASSERT_TRUE(x_.key("Return"));
    EXPECT_TRUE(x_.wait_until_gone("CUPS password", 30)) << "the window stayed after Ok";
    kesso.kill(SIGTERM);
    const RunResult result = kesso.finish(30);
    EXPECT_EQ(255, result.status);
    EXPECT_EQ("", result.err);
}

// Once the answer is out, the toolkit's teardown cannot hold the caller either: here the
// answer waits in a full pipe while the X server stops, and the caller then reads it. kesso
// ends with status 1 though its teardown waits on the stopped server.
TEST_F(KessoOnScreen, AnAnswerReadLateEndsTheRunWhateverTheXServerDoes) {
    char folder_template[] = "/tmp/kesso-test-late-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder_template));
    const fs::path go = fs::path(folder_template) / "go";
    ASSERT_EQ(0, mkfifo(go.c_str(), 0600));
    EnvironmentChanges env = x_.environment();
    env["LANG"] = "C.UTF-8";
    ProcessOptions options;
    options.env = env;
    // The caller fills the pipe, starts kesso on it, reads it once told to, and then tells how
    // kesso ended.
    ChildProcess caller({"bash", "-c", R"(
        dir=$(mktemp -d) && mkfifo "$dir/pipe" && exec 3<>"$dir/pipe" || exit 1
        dd if=/dev/zero of="$dir/pipe" bs=1 oflag=nonblock status=none 2>/dev/null
        rm -r "$dir"
        "$0" first alice >&3 3>&- & kesso=$!
        read -r _ <"$1"
        cat <&3 & reader=$!
        wait $kesso; echo "status $?"
        kill $reader)",
                         kKesso, go},
                        options);
    const unsigned long window = x_.find_window("CUPS password");
    ASSERT_NE(0u, window);
    ASSERT_TRUE(x_.wait_for_focus(window));
    ASSERT_TRUE(x_.type("pw"));
    ASSERT_TRUE(x_.key("Return"));
    ASSERT_TRUE(x_.wait_until_gone("CUPS password", 30));
    x_.stop_server();
    std::ofstream(go) << "read now" << std::endl;
    EXPECT_TRUE(caller.wait_for_output("alice\npw", 30)) << "the answer never came";
    EXPECT_TRUE(caller.wait_for_output("status 1\n", 30)) << "no end with status 1";
    x_.continue_server();
    caller.finish(60);
    fs::remove_all(folder_template);
}

// A descriptor of 0, 1 and 2 that the caller left closed is /dev/null while the window is
// open, never the X connection or any other file of kesso's.
TEST_F(KessoOnScreen, ClosedStandardDescriptorsAreDevNull) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "kesso makes itself undumpable: only root reads its descriptors";
    }
    EnvironmentChanges env = x_.environment();
    env["LANG"] = "C.UTF-8";
    ProcessOptions options;
    options.env = env;
    ChildProcess kesso({"bash", "-c", R"(exec "$0" "$@" <&- >&- 2>&-)", kKesso, "first", "alice"},
                       options);
    const unsigned long window = x_.find_window("CUPS password");
    ASSERT_NE(0u, window);
    for (int fd = 0; fd <= 2; ++fd) {
        const fs::path link = "/proc/" + std::to_string(kesso.pid()) + "/fd/" + std::to_string(fd);
        std::error_code error;
        EXPECT_EQ("/dev/null", fs::read_symlink(link, error).string()) << "descriptor " << fd;
    }
    ASSERT_TRUE(x_.wait_for_focus(window));
    ASSERT_TRUE(x_.key("Escape"));
    EXPECT_EQ(255, kesso.finish(60).status);
}

// A signal ends kesso within a second whatever the toolkit is stuck in: here a round trip to an
// X server that has stopped, or to one behind a display that stalls after the start-up check.
// The harness's bound only keeps a run that never ends from holding the tests.
TEST_F(KessoOnScreen, AStuckXServerHoldsNoSignal) {
    const struct {
        const char* name;
        bool stalling_display;  // or the X server stopped
        int signal_number;
    } kCases[] = {
        {"X server stopped, SIGTERM", false, SIGTERM},
        {"X server stopped, SIGINT", false, SIGINT},
        {"X server stopped, SIGHUP", false, SIGHUP},
        {"display stalled, SIGTERM", true, SIGTERM},
    };
    for (auto const& [name, stalling_display, signal_number] : kCases) {
        SCOPED_TRACE(name);
        std::optional<StallingDisplay> stalling;
        EnvironmentChanges env = x_.environment();
        env["LANG"] = "C.UTF-8";
        if (stalling_display) {
            stalling.emplace(x_.display());
            ASSERT_TRUE(stalling->ready()) << "no display to stall";
            env["DISPLAY"] = stalling->name();
        }
        ProcessOptions options;
        options.env = env;
        ChildProcess kesso({kKesso, "first", "alice"}, options);
        const unsigned long window = x_.find_window("CUPS password");
        ASSERT_NE(0u, window);
        ASSERT_TRUE(x_.wait_for_focus(window));
        ASSERT_TRUE(x_.type("secret"));
        if (stalling) {
            stalling->stall();
        } else {
            x_.stop_server();
        }
        kesso.kill(signal_number);
        const RunResult result = kesso.finish(30);
        x_.continue_server();
        EXPECT_EQ(255, result.status);
        EXPECT_EQ("", result.out);
    }
}

// The exit status of a process that this test adopted (a child subreaper takes the orphans of
// its children), waited for; -1 when it was still running after the timeout, and then killed.
int status_of_adopted(pid_t pid, int timeout_seconds) {
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    if (ended != pid || !WIFEXITED(status)) {
        return -2;
    }
    return WEXITSTATUS(status);
}

// The caller ends while the window is open: kesso closes as on Cancel, with an X server that
// answers and with one that has stopped. The test takes over the orphans of its children (a
// child subreaper), so that it can see how kesso ends.
TEST_F(KessoOnScreen, ACallerThatIsGoneGetsNoAnswer) {
    ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
    EnvironmentChanges env = x_.environment();
    env["LANG"] = "C.UTF-8";
    ProcessOptions options;
    options.env = env;
    for (bool x_stopped : {false, true}) {
        SCOPED_TRACE(x_stopped ? "X server stopped" : "X server answering");
        // The caller starts kesso, tells its pid and waits; kesso's output is the caller's.
        ChildProcess caller({"bash", "-c", R"("$0" first alice & echo $!; exec sleep 600)", kKesso},
                            options);
        const pid_t kesso =
            static_cast<pid_t>(std::strtol(caller.read_line(60).c_str(), nullptr, 10));
        ASSERT_GT(kesso, 0);
        const unsigned long window = x_.find_window("CUPS password");
        EXPECT_NE(0u, window);
        if (window != 0) {
            EXPECT_TRUE(x_.wait_for_focus(window));
            EXPECT_TRUE(x_.type("secret"));
        }
        if (x_stopped) {
            x_.stop_server();
        }
        caller.kill(SIGKILL);
        // Its outputs end when kesso, which holds them too, ends; the exit itself is seen a
        // moment later, once the kernel has closed kesso's descriptors.
        const RunResult output = caller.finish(60);
        EXPECT_EQ(255, status_of_adopted(kesso, 30)) << "-1: kesso stayed after its caller";
        x_.continue_server();
        EXPECT_EQ("", output.out);
    }
    EXPECT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 0));
}

// A caller that ended before kesso could look has no one to read the answer: kesso shows no
// window and ends with 255. Here the caller, in a session of its own as a service's or a
// login's would be, starts kesso in the background and ends; kesso runs only once it has gone,
// and is adopted by this test, in another session.
TEST_F(KessoOnScreen, ACallerGoneBeforeTheStartGetsNoWindow) {
    ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
    char folder_template[] = "/tmp/kesso-test-orphan-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder_template));
    const fs::path answer = fs::path(folder_template) / "answer";
    EnvironmentChanges env = x_.environment();
    env["LANG"] = "C.UTF-8";
    ProcessOptions options;
    options.env = env;
    // The background job waits on a named pipe that only the caller holds open for writing:
    // the end of its input is the caller's end.
    ChildProcess caller({"setsid", "bash", "-c", R"(
        dir=$(mktemp -d) && mkfifo "$dir/gone" || exit 1
        ( exec 4<"$dir/gone"; rm -r "$dir"; read -r _ <&4; exec "$0" first alice >"$1" 2>/dev/null 4<&- ) &
        echo $!
        exec 5>"$dir/gone")",
                         kKesso, answer},
                        options);
    const pid_t kesso = static_cast<pid_t>(std::strtol(caller.read_line(60).c_str(), nullptr, 10));
    ASSERT_GT(kesso, 0);
    // Once the caller has ended, kesso is this test's to wait for.
    caller.finish(60);
    EXPECT_EQ(255, status_of_adopted(kesso, 30)) << "-1: kesso was still there";
    std::error_code error;
    EXPECT_EQ(0u, fs::file_size(answer, error)) << error.message();
    fs::remove_all(folder_template);
    EXPECT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 0));

    // A living caller that starts kesso in a session of its own is no such case.
    Visit visit;
    visit.arguments = {"first", "alice"};
    visit.actions = {typed("pw"), keys("Return")};
    visit.shell = R"(exec setsid --wait "$0" "$@")";
    const RunResult result = answer_dialog(visit);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("alice\npw", result.out);
}

// The toolkit ends the process with status 1 when its X connection breaks; status 1 means an
// answer, so kesso turns that into 255.
TEST_F(KessoOnScreen, AnXServerThatEndsGivesNoAnswer) {
    EnvironmentChanges env = x_.environment();
    env["LANG"] = "C.UTF-8";
    ProcessOptions options;
    options.env = env;
    ChildProcess kesso({kKesso, "first", "alice"}, options);
    const unsigned long window = x_.find_window("CUPS password");
    ASSERT_NE(0u, window);
    ASSERT_TRUE(x_.wait_for_focus(window));
    ASSERT_TRUE(x_.type("secret"));
    x_.end_server();
    const RunResult result = kesso.finish(60);
    EXPECT_EQ(255, result.status);
    EXPECT_EQ("", result.out);
}

// The password field takes at most 32767 UTF-16 units. A longer paste is refused whole: the
// field keeps what was typed before it, and the edits after it work on that, never on the head
// of the paste. One that fits is sent whole.
TEST_F(KessoOnScreen, APasteThatDoesNotFitIsRefusedWhole) {
    const struct {
        const char* name;
        std::string typed;
        std::string pasted;
        std::string want_out;
    } kCases[] = {
        {"past the limit: refused, and Backspace works on what was typed", "pw",
         std::string(40000, 'x'), "alice\np"},
        {"up to the limit: sent whole", "", std::string(32767, 'y'),
         "alice\n" + std::string(32766, 'y')},
    };
    EnvironmentChanges env = x_.environment();
    env["LANG"] = "C.UTF-8";
    ProcessOptions options;
    options.env = env;
    for (auto const& [name, typed_first, pasted, want_out] : kCases) {
        SCOPED_TRACE(name);
        const auto clipboard = x_.hold_clipboard(pasted);
        ASSERT_TRUE(clipboard) << "the clipboard could not be filled";
        ChildProcess kesso({kKesso, "first", "alice"}, options);
        const unsigned long window = x_.find_window("CUPS password");
        ASSERT_NE(0u, window);
        ASSERT_TRUE(x_.wait_for_focus(window));
        if (!typed_first.empty()) {
            ASSERT_TRUE(x_.type(typed_first));
        }
        ASSERT_TRUE(x_.key("ctrl+v"));
        // A large paste keeps kesso busy for a while, and a key that comes too soon is lost.
        // Selecting the login shows when kesso has caught up: it then offers the login as the
        // primary selection.
        EXPECT_TRUE(x_.key("shift+Tab"));
        EXPECT_TRUE(x_.key("ctrl+a"));
        EXPECT_TRUE(x_.wait_for_primary_selection("alice"));
        // Back to the password, whose text Tab selects: End, then one Backspace. Escape ends
        // the run should Return not have pressed Ok.
        EXPECT_TRUE(x_.key("Tab"));
        EXPECT_TRUE(x_.key("End"));
        EXPECT_TRUE(x_.key("BackSpace"));
        EXPECT_TRUE(x_.key("Return"));
        EXPECT_TRUE(x_.key("Escape"));
        const RunResult result = kesso.finish(60);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ(want_out.size(), result.out.size());
        EXPECT_TRUE(want_out == result.out);
    }
}

const fs::path kTranslationFolder = "/usr/share/cups/locale/kesso";

// Where kesso looks for its translations, shown a folder of the test's in a mount namespace of
// kesso's own: the machine's folder is never written. A bind mount needs a folder to bind over,
// so a missing one is created (empty, as installing kesso creates it) and left in place, with
// a note; removing it could pull it from under a run beside this one.
std::vector<FolderInPlaceOf> translations_from(const fs::path& folder) {
    std::error_code error;
    if (fs::create_directories(kTranslationFolder, error)) {
        std::cout << "note: created the empty folder " << kTranslationFolder.string()
                  << " to bind the test's translations over\n";
    }
    EXPECT_TRUE(fs::is_directory(kTranslationFolder)) << error.message();
    return {{folder.string(), kTranslationFolder.string()}};
}

// A compiled translation whose window title is the given one.
bool build_translation(const fs::path& ts, const fs::path& qm, const std::string& title) {
    std::ofstream(ts) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<!DOCTYPE TS>\n"
                         "<TS version=\"2.1\">\n"
                         "<context>\n"
                         "    <name>PasswordDialog</name>\n"
                         "    <message>\n"
                         "        <source>CUPS password</source>\n"
                         "        <translation>"
                      << title
                      << "</translation>\n"
                         "    </message>\n"
                         "</context>\n"
                         "</TS>\n";
    const RunResult made =
        testing_support::run_program({KESSO_LRELEASE, "-silent", ts, "-qm", qm}, "", {}, 60);
    EXPECT_EQ(0, made.status) << made.err;
    return made.status == 0 && fs::exists(qm);
}

class KessoTranslated : public KessoOnScreen {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "a mount namespace of its own needs root";
        }
        KessoOnScreen::SetUp();
    }
};

TEST_F(KessoTranslated, ByTheFirstTwoCharactersOfLang) {
    char work_template[] = "/tmp/kesso-test-translation-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(work_template));
    const fs::path work = work_template;
    const fs::path shown = work / "shown";  // the compiled files alone
    fs::create_directory(shown);

    // Language codes that no real translation uses; all files lie side by side, so each
    // title found names the file that kesso chose.
    const struct {
        std::optional<std::string> lang;
        const char* file;
    } kCases[] = {
        {"zz_ZZ.UTF-8", "kesso_zz.qm"},
        {std::nullopt, "kesso_.qm"},
        {"Q", "kesso_Q.qm"},
    };
    for (auto const& [lang, file] : kCases) {
        ASSERT_TRUE(
            build_translation(work / "source.ts", shown / file, std::string("Title from ") + file));
    }
    for (auto const& [lang, file] : kCases) {
        SCOPED_TRACE("LANG " + lang.value_or("unset"));
        const RunResult result =
            answer_dialog({"first", "alice"}, {keys("Escape")}, false, lang,
                          std::string("Title from ") + file, translations_from(shown));
        EXPECT_EQ(255, result.status);
        EXPECT_EQ("", result.err);
        EXPECT_FALSE(fs::exists(kTranslationFolder / file)) << "written to the machine's folder";
    }
    fs::remove_all(work);
}

// The Russian translation as the build compiles it; the dialog's other texts in it are
// checked by the dialog's own tests.
TEST_F(KessoTranslated, InRussianUnderARussianLang) {
    ASSERT_TRUE(fs::exists(fs::path(KESSO_QM_DIR) / "kesso_ru.qm"));
    const RunResult result =
        answer_dialog({"first", "оператор"}, {typed("pw"), keys("Return")}, false, "ru_RU.UTF-8",
                      "Пароль CUPS", translations_from(KESSO_QM_DIR));
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("оператор\npw", result.out);
    EXPECT_EQ("", result.err);
}

}  // namespace
}  // namespace kesso_testing
