// quillan-bin typed at on a terminal, as an operator does: the editing keys edit the answer and
// never reach the server, and Ctrl-D on an empty line is the end of input.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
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
// prompt (or any other text of Typing::prompt) shows, its keys are typed at once, as fast as a
// person who types ahead: the terminal may still be in its own line mode then.
RunResult type_at_console(const TestServer& server, const ScratchHome& home,
                          const std::vector<Typing>& typing, const std::string& locale = "C.UTF-8",
                          int finish_seconds = 60) {
    testing_support::ProcessOptions options;
    options.env = server.client_env();
    options.env["LC_ALL"] = locale;
    options.env["TERM"] = "xterm";
    options.env["HOME"] = home.path();
    options.env["EDITRC"] = home.path() + "/.editrc";
    options.terminal_io = true;
    testing_support::ChildProcess console({testing_support::bin_dir() + "/quillan-bin"}, options);
    for (const auto& [prompt, keys] : typing) {
        if (!console.wait_for_output(prompt, 60)) {
            ADD_FAILURE() << "no prompt \"" << prompt << "\" to type at";
            break;
        }
        EXPECT_TRUE(console.type(keys));
    }
    return console.finish(finish_seconds);
}

// A held, labelled job 41 whose marking request is refused: the run ends after the answers are
// stored, which is all these tests look at.
struct RefusedMarking {
    TestServer server{[] {
        ServerOptions options;
        options.fixture = kHeldJob;
        options.faults = {"Rode-Rir=status:0x0400"};
        return options;
    }()};
    ScratchHome home;
};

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

// Letters beyond ASCII are stored as typed, and edited a letter at a time. Under the C locale
// (a bare ssh session, a container) the editor reads UTF-8 all the same: Backspace takes a whole
// Cyrillic letter, never half of it, and an arrow key moves instead of getting the answer
// refused.
TEST(TerminalEditing, LettersBeyondAsciiAreStoredAsTyped) {
    const std::string kWord =
        "Gr\xc3\xbc\xc3\x9f"
        "e \xd0\xb4\xd0\xb0";  // Grüße да
    for (const std::string locale : {"C.UTF-8", "C", "POSIX"}) {
        SCOPED_TRACE(locale);
        ServerOptions options;
        options.fixture = kHeldJob;
        options.faults = {"Rode-Rir=status:0x0400"};
        TestServer server(options);
        ScratchHome home;
        RunResult run = type_at_console(
            server, home,
            {{kJobPrompt, "41" + kEnter},
             {kInventory, kWord + "\xd1\x8fx" + kBackspace + kBackspace + kLeft + kRight + kEnter},
             {kPhone, "1" + kEnter},
             {kWorkplace, "2" + kEnter},
             {kDistribution, "3" + kEnter}},
            locale);
        EXPECT_EQ(255, run.status);  // the marking request is refused: the run ends after it
        EXPECT_EQ("Error while requesting: client-error-bad-request.\n", run.err);
        LoggedRequest stored = first_request(server.requests(), SET_JOB_MAC_ATTRIBUTES);
        const auto* inventory = stored.find("mac-inv-num");
        ASSERT_NE(nullptr, inventory);
        EXPECT_EQ(std::vector<std::string>{kWord}, inventory->values);
    }
}

// Keys the editor does not know do nothing, and no byte of theirs reaches a line: not at the
// job id (where "4", Ctrl-Left, "1" once asked for job 15... or 45), not in an answer (where F5
// once left "~"). Up and Down do not erase the line, Ctrl-R does not open a search that eats the
// next key, the meta and kill keys of the editor's own map are not reached.
TEST(TerminalEditing, UnknownKeysLeaveNothingBehind) {
    const std::string kF1 = "\x1bOP";
    const std::string kF5 = "\x1b[15~";
    const std::string kF12 = "\x1b[24~";
    const std::string kInsert = "\x1b[2~";
    const std::string kPageUp = "\x1b[5~";
    const std::string kUp = "\x1b[A";
    const std::string kDown = "\x1b[B";
    const std::string kCtrlLeft = "\x1b[1;5D";
    const std::string kCtrlRight = "\x1b[1;5C";
    const std::string kShiftTab = "\x1b[Z";
    const std::string kAltB =
        "\x1b"
        "b";
    const std::string kAltF =
        "\x1b"
        "f";
    const std::string kPasteEnd = "\x1b[201~";  // a stray one: no paste began
    const std::string kCtrlK = "\x0b";
    const std::string kCtrlR = "\x12";
    const std::string kCtrlT = "\x14";
    const std::string kCtrlY = "\x19";
    RefusedMarking marking;
    RunResult run = type_at_console(
        marking.server, marking.home,
        {
            {kJobPrompt, "4" + kCtrlLeft + "1" + kEnter},
            {kInventory, "ab" + kF5 + "c" + kF12 + kInsert + kPageUp + kUp + "d" + kDown + kEnter},
            {kPhone, "12" + kCtrlLeft + "3" + kCtrlR + "4" + kAltB + "5" + kAltF + kEnter},
            {kWorkplace, "WP-1" + kLeft + kLeft + kCtrlK + kCtrlT + kF1 + kShiftTab + kEnter},
            {kDistribution, "a@x" + kPasteEnd + kAltB + "^b@y" + kCtrlRight + kCtrlY + kEnter},
        });
    EXPECT_EQ(255, run.status);
    EXPECT_EQ("Error while requesting: client-error-bad-request.\n", run.err);
    auto requests = marking.server.requests();
    const LoggedRequest fetch = first_request(requests, GET_JOB_ATTRIBUTES);
    const auto* job_uri = fetch.find("job-uri");
    ASSERT_NE(nullptr, job_uri);
    EXPECT_EQ(std::vector<std::string>{"ipp://localhost/jobs/41"}, job_uri->values);
    EXPECT_EQ((std::vector<Attribute>{{"mac-distribution", TAG_NAME, {"a@x^b@y"}},
                                      {"mac-inv-num", TAG_NAME, {"abcd"}},
                                      {"mac-owner-phone", TAG_NAME, {"12345"}},
                                      {"mac-workplace-id", TAG_NAME, {"WP-1"}}}),
              attributes_of_group(first_request(requests, SET_JOB_MAC_ATTRIBUTES), GROUP_JOB));
}

const std::string kPasteBegin = "\x1b[200~";
const std::string kPasteEnd = "\x1b[201~";

// Text pasted at the terminal (between the markers of a bracketed paste) is judged as piped text
// is, and so is a typed byte that is no key: a control character, or bytes that are not UTF-8,
// get the answer refused as from a pipe, even when the editor kept them out of the line and
// whatever was typed after them. Nothing is dropped silently and stored short.
TEST(TerminalEditing, ControlsAndMalformedBytesGetTheAnswerRefused) {
    const std::string kRefused =
        "The answer holds a control character and cannot be stored as typed; job 41 is left "
        "unmarked.\n";
    const std::string kNotAnId =
        "The job ID must be a number from 0 to 2147483647; no job is marked.\n";
    struct Case {
        std::string prompt;
        std::string keys;
        std::string err;
    };
    const Case kCases[] = {
        {kInventory,
         kPasteBegin +
             "a\xc2\x9b"
             "b" +
             kPasteEnd + kEnter,
         kRefused},
        {kInventory,
         "a\xc2\x9b"
         "b" +
             kEnter,
         kRefused},
        {kInventory,
         "a\x9b"
         "b" +
             kEnter,
         kRefused},
        {kInventory,
         "a\x85"
         "b" +
             kEnter,
         kRefused},
        {kInventory, kPasteBegin + "a \x1b[31mRED\x1b[0m b" + kPasteEnd + kEnter, kRefused},
        {kInventory,
         kPasteBegin +
             "ab\x7f"
             "c" +
             kPasteEnd + kEnter,
         kRefused},
        {kInventory,
         kPasteBegin +
             "ab\x01"
             "c" +
             kPasteEnd + kEnter,
         kRefused},
        {kInventory,
         "A\xe9"
         "B" +
             kEnter,
         kRefused},
        {kInventory, "ab\x85" + kBackspace + kEnter, kRefused},
        {kJobPrompt,
         kPasteBegin +
             "4\x01"
             "1" +
             kPasteEnd + kEnter,
         kNotAnId},
        {kJobPrompt, "41\xc2\x85" + kEnter, kNotAnId},
    };
    for (const auto& [prompt, keys, err] : kCases) {
        SCOPED_TRACE(testing::PrintToString(keys));
        RefusedMarking marking;
        std::vector<Typing> typing = {{kJobPrompt, "41" + kEnter}, {prompt, keys}};
        if (prompt == kJobPrompt) {
            typing.erase(typing.begin());
        }
        // A refused answer ends the run at once; one taken would wait for the next answer.
        RunResult run = type_at_console(marking.server, marking.home, typing, "C.UTF-8", 20);
        EXPECT_EQ(255, run.status);
        EXPECT_EQ(err, run.err);
        std::vector<int> want = {GET_JOBS, GET_JOB_ATTRIBUTES};
        want.resize(prompt == kJobPrompt ? 1 : 2);
        EXPECT_EQ(want, operations(marking.server.requests()));
    }
}

// A paste of plain text is typed text: a tab stays in the answer, and each line end of the paste
// ends an answer, the next line answering the next question.
TEST(TerminalEditing, PastedLinesAnswerOneQuestionEach) {
    RefusedMarking marking;
    RunResult run =
        type_at_console(marking.server, marking.home,
                        {{kJobPrompt, kPasteBegin + " 41 " + kPasteEnd + kEnter},
                         {kInventory, kPasteBegin + "INV\t7\r555 0100\r" + kPasteEnd},
                         {kWorkplace, "W" + kEnter},
                         {kDistribution, kPasteBegin + "d@x" + kPasteEnd + kLeft + "^" + kEnter}});
    EXPECT_EQ(255, run.status);
    EXPECT_EQ("Error while requesting: client-error-bad-request.\n", run.err);
    EXPECT_EQ((std::vector<Attribute>{{"mac-distribution", TAG_NAME, {"d@^x"}},
                                      {"mac-inv-num", TAG_NAME, {"INV\t7"}},
                                      {"mac-owner-phone", TAG_NAME, {"555 0100"}},
                                      {"mac-workplace-id", TAG_NAME, {"W"}}}),
              attributes_of_group(first_request(marking.server.requests(), SET_JOB_MAC_ATTRIBUTES),
                                  GROUP_JOB));
}

// What the operator types ahead, while a request runs and the terminal is in its own line mode,
// is neither lost nor misread: a typed-ahead answer is the answer, a typed-ahead Ctrl-D ends the
// input (the terminal hands it on as a NUL), and a command typed for the shell while the console
// waits for the derived jobs is still there for the shell when the console has ended.
TEST(TerminalEditing, TypeAheadIsNeitherLostNorMisread) {
    const std::string kChecking = "Setting Job MAC attributes...";
    {
        SCOPED_TRACE("an answer and a Ctrl-D typed while the job is read");
        ServerOptions options;
        options.fixture = kHeldJob;
        options.faults = {"Get-Job-Attributes=delay:1500"};
        TestServer server(options);
        ScratchHome home;
        RunResult run = type_at_console(
            server, home, {{kJobPrompt, "41" + kEnter}, {kChecking, "INV-1" + kEnter + kCtrlD}});
        EXPECT_EQ(255, run.status);
        EXPECT_EQ("Input ended before the answer; job 41 is left unmarked.\n", run.err);
        EXPECT_EQ((std::vector<int>{GET_JOBS, GET_JOB_ATTRIBUTES}), operations(server.requests()));
    }
    {
        SCOPED_TRACE("a command for the shell typed during the wait");
        ServerOptions options;
        options.fixture = kHeldJob;
        options.derive_delay_ms = 1500;  // the wait polls twice
        TestServer server(options);
        ScratchHome home;
        RunResult run = type_at_console(server, home,
                                        {{kJobPrompt, "41" + kEnter},
                                         {kInventory, "1" + kEnter},
                                         {kPhone, "2" + kEnter},
                                         {kWorkplace, "3" + kEnter},
                                         {kDistribution, "4" + kEnter},
                                         {"Derived Jobs:", "echo kept" + kEnter}});
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ("echo kept\n", run.unread_typing);
    }
}

// An interrupt while a line is typed ends the program as it would without the editor, and the
// terminal is left in its line mode for the shell; so after a stop that the shell never sees
// (the console's process group has no shell here), the line goes on where it was.
TEST(TerminalEditing, SignalsFindTheTerminalInItsLineMode) {
    const std::string kCtrlC = "\x03";
    const std::string kCtrlZ = "\x1a";
    {
        RefusedMarking marking;
        RunResult run =
            type_at_console(marking.server, marking.home,
                            {{kJobPrompt, "41" + kEnter}, {kInventory, "INV" + kCtrlC}});
        EXPECT_EQ(128 + SIGINT, run.status);
        EXPECT_TRUE(run.terminal_in_line_mode) << run.out;
        EXPECT_EQ((std::vector<int>{GET_JOBS, GET_JOB_ATTRIBUTES}),
                  operations(marking.server.requests()));
    }
    {
        RefusedMarking marking;
        RunResult run = type_at_console(marking.server, marking.home,
                                        {{kJobPrompt, "41" + kEnter},
                                         // The terminal discards what is typed ahead of
                                         // Ctrl-Z: the editor must have read "IN" first.
                                         {kInventory, "IN"},
                                         {"IN", kCtrlZ + "V" + kEnter},
                                         {kPhone, "1" + kEnter},
                                         {kWorkplace, "2" + kEnter},
                                         {kDistribution, "3" + kEnter}});
        EXPECT_EQ(255, run.status);
        EXPECT_TRUE(run.terminal_in_line_mode);
        const LoggedRequest stored =
            first_request(marking.server.requests(), SET_JOB_MAC_ATTRIBUTES);
        const auto* inventory = stored.find("mac-inv-num");
        ASSERT_NE(nullptr, inventory);
        EXPECT_EQ(std::vector<std::string>{"INV"}, inventory->values);
    }
}

}  // namespace
