// quillan-bin typed at on a terminal, as an operator does: the editing keys edit the answer and
// never reach the server, and Ctrl-D on an empty line is the end of input.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "console-test-support.h"
#include "process-run.h"

namespace {

using namespace console_test;
using testing_support::ServerOptions;

const char* const kHeldJob = R"(job
job-id integer 41
job-name name "Budget"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
copies integer 1
mac-job-mac text "s2:c1"
)";

// Keys as an xterm sends them.
const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";
const std::string kDelete = "\x1b[3~";
const std::string kBackspace = "\x7f";
const std::string kCtrlD = "\x04";
const std::string kCtrlU = "\x15";
const std::string kCtrlW = "\x17";
const std::string kEnter = "\r";

const std::string kJobPrompt = "Choose job ID to mark: ";
const std::string kInventory = "Enter MAC inventory number: ";
const std::string kPhone = "Enter job owner phone: ";
const std::string kWorkplace = "Enter workplace ID: ";
const std::string kDistribution = "Enter distribution list, addresses separated by '^': ";

struct Typing {
    std::string prompt;  // typed once this shows on the terminal
    std::string keys;
};

// A home folder of the test's own, with a configuration file that would turn the editor into
// its vi mode if it were read: no edit below would then come out as typed.
class ScratchHome {
  public:
    ScratchHome() {
        char pattern[] = "/tmp/quillan-terminal.XXXXXX";
        path_ = mkdtemp(pattern) != nullptr ? pattern : "";
        EXPECT_FALSE(path_.empty());
        std::ofstream(path_ + "/.editrc") << "bind -v\n";
    }
    ~ScratchHome() {
        std::string command = "rm -rf '" + path_ + "'";
        EXPECT_EQ(0, std::system(command.c_str()));
    }
    const std::string& path() const { return path_; }
    // The names in the folder, the configuration file included.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR* folder = opendir(path_.c_str())) {
            while (dirent* entry = readdir(folder)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            closedir(folder);
        }
        return names;
    }

  private:
    std::string path_;
};

// Runs the console with standard input and output on a terminal, under the locale; each time a
// prompt shows, and the line editor has taken the terminal (unless none is expected), its keys
// are typed.
RunResult type_at_console(const TestServer& server, const ScratchHome& home,
                          const std::vector<Typing>& typing, const std::string& locale = "C.UTF-8",
                          bool line_editor = true) {
    testing_support::ProcessOptions options;
    options.env = server.client_env();
    options.env["LC_ALL"] = locale;
    options.env["TERM"] = "xterm";
    options.env["HOME"] = home.path();
    options.env["EDITRC"] = home.path() + "/.editrc";
    options.terminal_io = true;
    testing_support::ChildProcess console({testing_support::bin_dir() + "/quillan-bin"}, options);
    for (const auto& [prompt, keys] : typing) {
        if (!console.wait_for_output(prompt, 60) ||
            (line_editor && !console.wait_for_key_by_key_input(60))) {
            ADD_FAILURE() << "no prompt \"" << prompt << "\" to type at";
            break;
        }
        EXPECT_TRUE(console.type(keys));
    }
    return console.finish(60);
}

TEST(TerminalEditing, EditingKeysEditTheAnswerAndAreNeverStored) {
    ServerOptions options;
    options.fixture = kHeldJob;
    TestServer server(options);
    ScratchHome home;
    RunResult run = type_at_console(
        server, home,
        {
            {kJobPrompt, "4x" + kBackspace + "1" + kEnter},
            // Left, Left, 2: the 2 goes in before the dash.
            {kInventory, "INV-1" + kLeft + kLeft + "2" + kEnter},
            // Ctrl-U deletes from the cursor to the start of the line, not the whole line.
            {kPhone, "wrong 0100" + kLeft + kLeft + kLeft + kLeft + kCtrlU + "555 " + kEnter},
            // Ctrl-W deletes the word before the cursor.
            {kWorkplace, "WP-9 old" + kCtrlW + "new" + kEnter},
            // Home, Delete, End, Backspace, Left, Right; a tab is typed into the answer.
            {kDistribution, "x@x^b@y" + kHome + kDelete + "a" + kEnd + kBackspace + "z" + kLeft +
                                kRight + "\tcc" + kEnter},
        });
    EXPECT_EQ(0, run.status) << run.out;
    EXPECT_EQ("", run.err);
    EXPECT_NE(std::string::npos, run.out.find("Derived Job ID's: 42 43")) << run.out;
    auto requests = server.requests();
    EXPECT_EQ((std::vector<int>{GET_JOBS, GET_JOB_ATTRIBUTES, SET_JOB_MAC_ATTRIBUTES, RODE_RIR,
                                GET_JOBS}),
              operations(requests));
    EXPECT_EQ((std::vector<Attribute>{{"mac-distribution", TAG_NAME, {"a@x^b@z\tcc"}},
                                      {"mac-inv-num", TAG_NAME, {"INV2-1"}},
                                      {"mac-owner-phone", TAG_NAME, {"555 0100"}},
                                      {"mac-workplace-id", TAG_NAME, {"WP-9 new"}}}),
              attributes_of_group(first_request(requests, SET_JOB_MAC_ATTRIBUTES), GROUP_JOB));
    // Nothing of the answers is kept: the home folder holds what it held.
    EXPECT_EQ(std::vector<std::string>{".editrc"}, home.entries());
}

// Ctrl-D on an empty line is the end of input: at the job id nothing is asked of the server, at
// an answer nothing more is stored. A line that is no job id ends the run the same way.
TEST(TerminalEditing, EndOfInputAndWrongJobIdStopTheRun) {
    struct Case {
        std::vector<Typing> typing;
        std::string err;
        std::vector<int> requests;
    };
    const Case kCases[] = {
        {{{kJobPrompt, kCtrlD}}, "Input ended before a job ID; no job is marked.\n", {GET_JOBS}},
        {{{kJobPrompt, "41" + kLeft + kLeft + "-" + kEnter}},
         "The job ID must be a number from 0 to 2147483647; no job is marked.\n",
         {GET_JOBS}},
        // Ctrl-D deletes where the line is not empty; emptied with Ctrl-U, it ends the input.
        {{{kJobPrompt, "41" + kEnter}, {kInventory, "INV" + kLeft + kCtrlD + kCtrlU + kCtrlD}},
         "Input ended before the answer; job 41 is left unmarked.\n",
         {GET_JOBS, GET_JOB_ATTRIBUTES}},
        {{{kJobPrompt, "41" + kEnter}, {kInventory, "INV-1" + kEnter}, {kPhone, kCtrlD}},
         "Input ended before the answer; job 41 is left unmarked.\n",
         {GET_JOBS, GET_JOB_ATTRIBUTES}},
    };
    for (const auto& [typing, err, requests] : kCases) {
        SCOPED_TRACE(testing::PrintToString(typing.back().keys));
        ServerOptions options;
        options.fixture = kHeldJob;
        TestServer server(options);
        ScratchHome home;
        RunResult run = type_at_console(server, home, typing);
        EXPECT_EQ(255, run.status);
        EXPECT_EQ(err, run.err);
        EXPECT_EQ(requests, operations(server.requests()));
    }
}

// Letters beyond ASCII are stored as typed. Under the C locale the editor would decode them by
// ASCII and drop them ("Grüße" stored as "Gre"): there the terminal's own line mode reads the
// line, its Backspace still works, and the bytes arrive whole.
TEST(TerminalEditing, LettersBeyondAsciiAreStoredAsTyped) {
    const std::string kWord =
        "Gr\xc3\xbc\xc3\x9f"
        "e \xd0\xb4\xd0\xb0";  // Grüße да
    for (const auto& [locale, line_editor] :
         {std::pair<std::string, bool>{"C.UTF-8", true}, {"C", false}}) {
        SCOPED_TRACE(locale);
        ServerOptions options;
        options.fixture = kHeldJob;
        options.faults = {"Rode-Rir=status:0x0400"};
        TestServer server(options);
        ScratchHome home;
        RunResult run = type_at_console(server, home,
                                        {{kJobPrompt, "41" + kEnter},
                                         {kInventory, kWord + "x" + kBackspace + kEnter},
                                         {kPhone, "1" + kEnter},
                                         {kWorkplace, "2" + kEnter},
                                         {kDistribution, "3" + kEnter}},
                                        locale, line_editor);
        EXPECT_EQ(255, run.status);  // the marking request is refused: the run ends after it
        LoggedRequest stored = first_request(server.requests(), SET_JOB_MAC_ATTRIBUTES);
        const auto* inventory = stored.find("mac-inv-num");
        ASSERT_NE(nullptr, inventory);
        EXPECT_EQ(std::vector<std::string>{kWord}, inventory->values);
    }
}

}  // namespace
