// kesso as its caller and its user meet it: the real program in a real X server, typed into
// with xdotool, judged by the exact bytes on its standard output and its exit status.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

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
    ChildProcess kesso(
        {"bash", "-c", "cd \"$1\" && { ulimit -c unlimited || true; } && exec \"$2\" first alice",
         "bash", folder, kKesso},
        options);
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

// A display at 127.0.0.1:N that takes every connection and never says a word: a listener on
// port 6000 + N whose connections the kernel completes from its backlog. The X library's
// greeting goes out and no answer ever comes back.
class SilentDisplay {
  public:
    SilentDisplay() {
        // Free numbers are searched from a point of this process's own, so that runs side by
        // side rarely try the same ones.
        const int start = static_cast<int>(getpid() % 800);
        for (int step = 0; step < 800 && fd_ < 0; ++step) {
            const int number = 100 + (start + step) % 800;
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                listen(fd, 16) == 0) {
                fd_ = fd;
                number_ = number;
            } else {
                close(fd);
            }
        }
    }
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
    int fd_ = -1;
    int number_ = 0;
};

// The check has a deadline: a caller is never held by a display that does not answer. The
// test's own bound is only a harness's: the run must end by itself.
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
        const RunResult result = testing_support::run_program(argv, "", {{"DISPLAY", display}}, 60);
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("", result.out);
        EXPECT_EQ("", result.err);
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

// The caller ends while the window is open: kesso closes as on Cancel. The test takes over
// the orphans of its children (a child subreaper), so that it can see how kesso ends.
TEST_F(KessoOnScreen, ACallerThatIsGoneGetsNoAnswer) {
    ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
    EnvironmentChanges env = x_.environment();
    env["LANG"] = "C.UTF-8";
    ProcessOptions options;
    options.env = env;
    // The caller starts kesso, tells its pid and waits; kesso's output is the caller's.
    ChildProcess caller({"bash", "-c", R"("$0" first alice & echo $!; exec sleep 600)", kKesso},
                        options);
    const pid_t kesso = static_cast<pid_t>(std::strtol(caller.read_line(60).c_str(), nullptr, 10));
    ASSERT_GT(kesso, 0);
    const unsigned long window = x_.find_window("CUPS password");
    EXPECT_NE(0u, window);
    if (window != 0) {
        EXPECT_TRUE(x_.wait_for_focus(window));
        EXPECT_TRUE(x_.type("secret"));
    }
    caller.kill(SIGKILL);
    // Its outputs end when kesso, which holds them too, ends; the exit itself is seen a moment
    // later, once the kernel has closed kesso's descriptors.
    const RunResult output = caller.finish(60);
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((ended = waitpid(kesso, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        ADD_FAILURE() << "kesso stayed after its caller had gone";
        kill(kesso, SIGKILL);
        ended = waitpid(kesso, &status, 0);
    }
    ASSERT_EQ(kesso, ended);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(255, WEXITSTATUS(status));
    EXPECT_EQ("", output.out);
    EXPECT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 0));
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

// The password field holds at most 32767 UTF-16 units and cuts a longer paste there without
// a word: a text that fills it is never sent, one a unit shorter is.
TEST_F(KessoOnScreen, APasteCutAtTheFieldsLimitIsNeverSent) {
    const struct {
        const char* name;
        std::string pasted;
        int want_status;
        std::string want_out;
    } kCases[] = {
        {"cut at the limit: Return does nothing", std::string(40000, 'x'), 255, ""},
        {"one unit short of the limit", std::string(32766, 'y'), 1,
         "alice\n" + std::string(32766, 'y')},
    };
    EnvironmentChanges env = x_.environment();
    env["LANG"] = "C.UTF-8";
    ProcessOptions options;
    options.env = env;
    for (auto const& [name, pasted, want_status, want_out] : kCases) {
        SCOPED_TRACE(name);
        const auto clipboard = x_.hold_clipboard(pasted);
        ASSERT_TRUE(clipboard) << "the clipboard could not be filled";
        ChildProcess kesso({kKesso, "first", "alice"}, options);
        const unsigned long window = x_.find_window("CUPS password");
        ASSERT_NE(0u, window);
        ASSERT_TRUE(x_.wait_for_focus(window));
        ASSERT_TRUE(x_.key("ctrl+v"));
        // A large paste keeps kesso busy for a while, and a Return that comes too soon is
        // lost. Selecting the login shows when kesso has caught up: it then offers the login
        // as the primary selection.
        EXPECT_TRUE(x_.key("shift+Tab"));
        EXPECT_TRUE(x_.key("ctrl+a"));
        EXPECT_TRUE(x_.wait_for_primary_selection("alice"));
        // Back to the password; Escape ends the run should Return not have pressed Ok.
        EXPECT_TRUE(x_.key("Tab"));
        EXPECT_TRUE(x_.key("Return"));
        EXPECT_TRUE(x_.key("Escape"));
        const RunResult result = kesso.finish(60);
        EXPECT_EQ(want_status, result.status);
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
