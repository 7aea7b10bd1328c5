// kesso as its caller and its user meet it: the real program in a real X server, typed into
// with xdotool, judged by the exact bytes on its standard output and its exit status.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "x-session.h"

namespace kesso_testing {
namespace {

namespace fs = std::filesystem;

const std::string kKesso = std::string(TEST_BIN_DIR) + "/kesso";

// What a person does in the dialog: types text, or presses keys named by X keysyms.
struct Action {
    enum Kind { Type, Keys } kind;
    std::string text;
};
Action typed(const std::string& text) {
    return {Action::Type, text};
}
Action keys(const std::string& names) {
    return {Action::Keys, names};
}

std::string quoted(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& argument : argv) {
        text += " '" + argument + "'";
    }
    return text;
}

class KessoOnScreen : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(x_.ready()) << x_.error(); }

    // Starts kesso with the arguments after its name, waits for its window and works it with
    // the actions; closes the window as a window manager would when asked to; returns what
    // kesso hands back.
    RunResult answer_dialog(const std::vector<std::string>& arguments,
                            const std::vector<Action>& actions, bool close_window = false,
                            const std::optional<std::string>& lang = "C.UTF-8",
                            const std::string& title = "CUPS password",
                            const std::vector<FolderInPlaceOf>& folders = {}) {
        std::vector<std::string> argv = {kKesso};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        EnvironmentChanges env = x_.environment();
        env["LANG"] = lang;
        for (const Action& action : actions) {
            if (action.kind == Action::Type) {
                EXPECT_TRUE(x_.bind_keys(action.text));
            }
        }
        ProcessOptions options;
        options.env = env;
        options.folders = folders;
        ChildProcess kesso(argv, options);

        const unsigned long window = x_.find_window(title);
        EXPECT_NE(0u, window) << "no window titled '" << title << "'";
        if (window != 0) {
            EXPECT_EQ(title, x_.window_title(window));
            // Without a window manager Qt focuses the modal dialog itself; keys typed before
            // that would go nowhere.
            EXPECT_TRUE(x_.wait_for_focus(window));
            for (const Action& action : actions) {
                if (action.kind == Action::Type) {
                    EXPECT_TRUE(x_.type(action.text));
                } else {
                    std::istringstream names(action.text);
                    for (std::string name; names >> name;) {
                        EXPECT_TRUE(x_.key(name));
                    }
                }
            }
            if (close_window) {
                EXPECT_TRUE(x_.close_window(window));
            }
        }
        return kesso.finish(window != 0 ? 60 : 1);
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
