// Whole runs of quillan-bin against the stand-in server: what the operator sees, what reaches
// the server, and the exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "answer-peer.h"
#include "console-test-support.h"
#include "ipp-bytes.h"
#include "process-run.h"
#include "version.h"

namespace {

using namespace console_test;
using testing_support::ServerOptions;

// Two jobs waiting for marking and one already marked. Job 42 has neither copies nor a name.
const char* const kTwoHeldJobs = R"(
job
job-id integer 41
job-name name "Budget 2024"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
job-k-octets integer 3
copies integer 1
mac-job-mac text "s2:c1"
job
job-id integer 42
job-originating-user-name name "bob"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
job-k-octets integer 120
mac-job-mac text "s3:c0"
job
job-id integer 43
job-name name "Done already"
job-originating-user-name name "carol"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
mac-job-mac text "s1:c0"
mac-job-marked boolean true
)";

const char* const kListing =
    "\n"
    "    Job ID  Owner                             Name                                 Total "
    "Size\n"
    "    41      alice                 Budget 2024              3072 bytes\n"
    "    42      bob                   untitled                 122880 bytes\n";

std::unique_ptr<TestServer> start_server(const std::string& fixture,
                                         std::vector<std::string> faults = {}, int derive_count = 2,
                                         int derive_interval_ms = 0) {
    ServerOptions options;
    options.fixture = fixture;
    options.faults = std::move(faults);
    options.derive_count = derive_count;
    options.derive_interval_ms = derive_interval_ms;
    return std::make_unique<TestServer>(options);
}

TEST(ConsoleRun, FullMarkingRunByteForByte) {
    auto server = start_server(kTwoHeldJobs);
    auto begin = std::chrono::steady_clock::now();
    RunResult run = run_console(*server, "42\nAnnual report\nINV 7\n555 0100\nWP-3\na@x^b@y\n");
    // The one poll of the wait comes a second after the mark; nothing here is faster than that.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));

    std::string want = std::string(kListing) +
                       "Choose job ID to mark: Setting Job MAC attributes...\n"
                       "Attribute with name 'job-name' not defined.\n"
                       "Enter name for job with ID 42: "
                       "Enter MAC inventory number: "
                       "Enter job owner phone: "
                       "Enter workplace ID: "
                       "Enter distribution list, addresses separated by '^': "
                       "Markering Job 42 wait...\n"
                       "Derived Jobs:\n"
                       "Derived Job ID's: 44 45\n";
    EXPECT_EQ(want, run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(0, run.status);

    auto requests = server->requests();
    ASSERT_EQ((std::vector<int>{GET_JOBS, GET_JOB_ATTRIBUTES, SET_JOB_ATTRIBUTES,
                                SET_JOB_MAC_ATTRIBUTES, RODE_RIR, GET_JOBS}),
              operations(requests));
    const std::vector<std::string> resources{"/", "/", "/jobs", "/jobs", "/jobs", "/"};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(resources[i], requests[i].resource) << "request " << i;
    }

    const Attribute listing_printer{"printer-uri", 0x45, {"ipp://localhost/"}};
    EXPECT_EQ((std::vector<Attribute>{
                  {"attributes-charset", 0x47, {"utf-8"}},
                  {"attributes-natural-language", 0x48, {"en"}},
                  listing_printer,
                  {"requested-attributes",
                   0x44,
                   {"copies", "job-id", "job-k-octets", "job-name", "job-originating-user-name",
                    "job-printer-uri", "job-priority", "job-state", "mac-job-user-name",
                    "mac-job-marked", "mac-job-origin", "mac-job-mac"}}}),
              attributes_of_group(requests[0], GROUP_OPERATION));

    const Attribute job_uri{"job-uri", 0x45, {"ipp://localhost/jobs/42"}};
    const Attribute user{"requesting-user-name", TAG_NAME, {"operator"}};
    auto fetch = attributes_of_group(requests[1], GROUP_OPERATION);
    EXPECT_EQ((std::vector<Attribute>(fetch.begin() + 2, fetch.end())),
              std::vector<Attribute>{job_uri});

    for (std::size_t i : {2, 3, 4}) {
        auto envelope = attributes_of_group(requests[i], GROUP_OPERATION);
        ASSERT_EQ(4u, envelope.size()) << "request " << i;
        EXPECT_EQ(job_uri, envelope[2]);
        EXPECT_EQ(user, envelope[3]);
    }
    EXPECT_EQ((std::vector<Attribute>{{"copies", TAG_INTEGER, {"1"}},
                                      {"job-name", TAG_NAME, {"Annual report"}}}),
              attributes_of_group(requests[2], GROUP_JOB));
    // The change set is ordered by name, so the answers arrive in that order.
    EXPECT_EQ((std::vector<Attribute>{{"mac-distribution", TAG_NAME, {"a@x^b@y"}},
                                      {"mac-inv-num", TAG_NAME, {"INV 7"}},
                                      {"mac-owner-phone", TAG_NAME, {"555 0100"}},
                                      {"mac-workplace-id", TAG_NAME, {"WP-3"}}}),
              attributes_of_group(requests[3], GROUP_JOB));
    EXPECT_TRUE(attributes_of_group(requests[4], GROUP_JOB).empty());

    auto poll = attributes_of_group(requests[5], GROUP_OPERATION);
    EXPECT_EQ((std::vector<Attribute>{
                  listing_printer, {"requested-attributes", 0x44, {"job-id", "mac-job-origin"}}}),
              std::vector<Attribute>(poll.begin() + 2, poll.end()));
}

TEST(ConsoleRun, UnreachableServerGivesOneLineAndStatusOne) {
    auto server = start_server(kTwoHeldJobs);
    auto env = server->client_env();
    // A port that nothing listens on, and nothing else can take while the test runs.
    testing_support::ClosedPort nowhere;
    env["CUPS_SERVER"] = nowhere.address();
    env["LC_ALL"] = "C";
    RunResult run =
        testing_support::run_program({testing_support::bin_dir() + "/quillan-bin"}, "42\n", env);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(0u, run.err.rfind("Unable to connect to server:", 0)) << run.err;
    EXPECT_NE("Unable to connect to server:\n", run.err);
    EXPECT_EQ(run.err.size() - 1, run.err.find('\n')) << "one line: " << run.err;
}

// The listing's answer nests 10,654 collections behind a 0x7f tag, which a walk that takes 0x7f
// for the old extension tag does not see and the library's reader recurses into until its
// stack overflows: the listing fails with one line and the run goes on to ask for a job (the
// input then ends, and no job is chosen).
TEST(ConsoleRun, HiddenNestingEndsTheListingWithOneLine) {
    AnswerPeer peer([](int, const std::string& request) {
        return chunked_http(behind_extension_tag(request_id_of(request), 10654, false), 4096);
    });
    auto server = start_server(kTwoHeldJobs);
    auto env = server->client_env();
    env["CUPS_SERVER"] = peer.address();
    env["LC_ALL"] = "C";
    RunResult run =
        testing_support::run_program({testing_support::bin_dir() + "/quillan-bin"}, "", env);
    EXPECT_EQ(0u, run.err.rfind("The answer is malformed\n", 0)) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("Choose job ID to mark: ")) << run.out;
    EXPECT_EQ(255, run.status);  // no job chosen: the input ended, not a signal
}

TEST(ConsoleRun, ArgumentsAreIgnored) {
    // A fresh server for each run: the first run marks the job.
    auto first = start_server(kTwoHeldJobs);
    RunResult plain = run_console(*first, "41\n1\n2\n3\n4\n");
    auto second = start_server(kTwoHeldJobs);
    // Near misses of the two options the console answers are ignored like any other argument.
    RunResult with_arguments = run_console(*second, "41\n1\n2\n3\n4\n",
                                           {"-h", "7", "--helps", "-x", "--version=1", "help"});
    EXPECT_EQ(0, plain.status);
    EXPECT_EQ(plain.out, with_arguments.out);
    EXPECT_EQ(plain.err, with_arguments.err);
    EXPECT_EQ(plain.status, with_arguments.status);
    EXPECT_EQ(operations(first->requests()), operations(second->requests()));
}

// --help and --version answer on standard output and end the run before it reaches the server;
// the first of them counts, wherever it stands.
TEST(ConsoleRun, HelpAndVersionEndBeforeTheServer) {
    const std::string usage = "Usage: quillan-bin [--help | --version]\n";
    const std::string version = std::string(PROGRAM_VERSION) + "\n";
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } kCases[] = {
        {{"--help"}, usage},
        {{"--version"}, version},
        {{"7", "--version", "--help"}, version},
        {{"-x", "--help", "--version"}, usage},
    };
    auto server = start_server(kTwoHeldJobs);
    for (const auto& [arguments, out] : kCases) {
        SCOPED_TRACE(arguments.front() + " " + arguments.back());
        RunResult run = run_console(*server, "41\n", arguments);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(0u, run.out.rfind(out, 0)) << run.out;
        EXPECT_EQ("", run.err);
    }
    EXPECT_TRUE(server->requests().empty());
}

// What the job id prompt makes of an answer, seen through the job the check then reads and the
// name it then stores: blanks and empty lines before the id are passed over, the rest of its
// line is discarded. An answer that names no job ends the run before any request about a job.
TEST(ConsoleRun, JobIdAnswers) {
    const char* const fixture = R"(
job
job-id integer 12
copies integer 1
job-state enum 4
mac-job-mac text "s1:c1"
)";
    const std::string kNotAnId =
        "The job ID must be a number from 0 to 2147483647; no job is marked.\n";
    const std::string kEnded = "Input ended before a job ID; no job is marked.\n";
    struct Case {
        std::string input;
        std::string want_name;  // job-name stored for job 12; empty: refused with want_err
        std::string want_err;   // of a refusal (an accepted id runs on to the end of input)
    };
    const Case kCases[] = {
        {"12\nReport\n", "Report", ""},
        {"\n  \n 12\nReport\n", "Report", ""},
        {"\t0012 \t\r\nReport\n", "Report", ""},
        // Nothing but blanks may stand beside the digits: no stray key picks another job.
        {"12abc\nwp\n", "", kNotAnId},
        {"12 trailing\nwp\n", "", kNotAnId},
        {"\t0012 34\r\nReport\n", "", kNotAnId},
        {"1\x1b[D2\nwp\n", "", kNotAnId},
        {"12\r3\nwp\n", "", kNotAnId},
        {std::string("12\0\nwp\n", 6), "", kNotAnId},
        {"\f12\nwp\n", "", kNotAnId},
        {"x\n", "", kNotAnId},
        {"-12\n", "", kNotAnId},
        {"+12\n", "", kNotAnId},
        {" \x1b[A12\n", "", kNotAnId},
        {"2147483648\n", "", kNotAnId},
        {"99999999999\n", "", kNotAnId},
        {"", "", kEnded},
        {"\n \n\t", "", kEnded},
    };
    for (const auto& [input, want_name, want_err] : kCases) {
        SCOPED_TRACE("input: " + input);
        auto server = start_server(fixture, {"Rode-Rir=status:0x0400"});
        RunResult run = run_console(*server, input);
        auto requests = server->requests();
        if (want_name.empty()) {
            EXPECT_EQ(want_err, run.err);
            EXPECT_EQ("no entries\nChoose job ID to mark: ", run.out);
            EXPECT_EQ((std::vector<int>{GET_JOBS}), operations(requests));
            EXPECT_EQ(255, run.status);
            continue;
        }
        EXPECT_EQ(0u, run.out.rfind(
                          "no entries\nChoose job ID to mark: Setting Job MAC attributes...\n", 0))
            << run.out;
        auto fetch = first_request(requests, GET_JOB_ATTRIBUTES);
        ASSERT_NE(nullptr, fetch.find("job-uri"));
        EXPECT_EQ(std::vector<std::string>{"ipp://localhost/jobs/12"},
                  fetch.find("job-uri")->values);
        EXPECT_EQ((std::vector<Attribute>{{"job-name", TAG_NAME, {want_name}}}),
                  attributes_of_group(first_request(requests, SET_JOB_ATTRIBUTES), GROUP_JOB));
    }
}

// Started with its standard input closed, the console must not read its answers from whatever
// descriptor 0 becomes: the server connection would take it, and the server could then choose
// the job and its details. Reading the connection would wait for the server for good; standard
// input reads its end at once instead, and the run ends there.
TEST(ConsoleRun, ClosedStandardInputIsNeverTheConnection) {
    auto server = start_server(R"(
job
job-id integer 0
copies integer 1
job-state enum 4
mac-job-mac text "s1:c1"
)");
    auto env = server->client_env();
    env["LC_ALL"] = "C";
    RunResult run = testing_support::run_program(
        {"/bin/sh", "-c", "exec \"$0\" <&-", testing_support::bin_dir() + "/quillan-bin"}, "", env,
        30);
    EXPECT_EQ(255, run.status);
    EXPECT_EQ("no entries\nChoose job ID to mark: ", run.out);
    EXPECT_EQ("Input ended before a job ID; no job is marked.\n", run.err);
    EXPECT_EQ((std::vector<int>{GET_JOBS}), operations(server->requests()));
}

TEST(ConsoleRun, FailedMarkingRequestEndsWithoutWaiting) {
    auto server = start_server(kTwoHeldJobs, {"Rode-Rir=status:0x0400"});
    RunResult run = run_console(*server, "41\n1\n2\n3\n4\n");
    std::string tail = "Markering Job 41 wait...\n";
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(tail, run.out.substr(run.out.size() - tail.size())) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("Derived Jobs:"));
    EXPECT_EQ(0u, run.err.rfind("Error while requesting: ", 0)) << run.err;
    EXPECT_EQ(255, run.status);
    EXPECT_EQ((std::vector<int>{GET_JOBS, GET_JOB_ATTRIBUTES, SET_JOB_MAC_ATTRIBUTES, RODE_RIR}),
              operations(server->requests()));
}

// The marking request's answer is lost after the request went out whole: the console asks the
// server once whether the job is marked now. Marked, the run goes on to the derived jobs as
// after a successful answer; not marked, or not known, it ends with 255.
TEST(ConsoleRun, LostMarkingAnswerIsSettledByAskingTheServer) {
    struct Case {
        std::vector<std::string> faults;
        std::string err;
        int status;
    };
    const std::string kLost = "The answer to the marking request was lost (";
    const Case kCases[] = {
        {{"Rode-Rir=truncate"},
         kLost + "The answer was cut short), but the server shows job 41 marked.\n",
         0},
        {{"Rode-Rir=close"},
         kLost + "The server closed the connection), and the server shows job 41 not marked.\n",
         255},
        {{"Rode-Rir=truncate", "Get-Job-Attributes=close@2"},
         kLost + "The answer was cut short), and asking whether job 41 is marked failed too "
                 "(The server closed the connection).\n",
         255},
    };
    for (const auto& [faults, err, status] : kCases) {
        SCOPED_TRACE(testing::PrintToString(faults));
        auto server = start_server(kTwoHeldJobs, faults);
        RunResult run = run_console(*server, "41\n1\n2\n3\n4\n");
        EXPECT_EQ(err, run.err);
        EXPECT_EQ(status, run.status);
        const std::string marked_tail =
            "Markering Job 41 wait...\nDerived Jobs:\nDerived Job ID's: 44 45\n";
        const std::string unmarked_tail = "Markering Job 41 wait...\n";
        const std::string& tail = status == 0 ? marked_tail : unmarked_tail;
        ASSERT_GE(run.out.size(), tail.size());
        EXPECT_EQ(tail, run.out.substr(run.out.size() - tail.size())) << run.out;
        // One marking request and one question; the polls for derived jobs only once marked.
        auto requests = server->requests();
        std::vector<int> want{GET_JOBS, GET_JOB_ATTRIBUTES, SET_JOB_MAC_ATTRIBUTES, RODE_RIR,
                              GET_JOB_ATTRIBUTES};
        if (status == 0) {
            want.push_back(GET_JOBS);
        }
        EXPECT_EQ(want, operations(requests));
    }
}

// The second derived job appears 6 s after the first, so the first is seen by every poll until
// then; it is still reported once, ahead of the later one. The two polls a second apart leave
// 4 s to spare on a busy machine.
TEST(ConsoleRun, DerivedJobSeenInSeveralPollsIsReportedOnce) {
    auto server = start_server(kTwoHeldJobs, {}, 2, 6000);
    RunResult run = run_console(*server, "41\n1\n2\n3\n4\n");
    const std::string tail = "Derived Jobs:\nDerived Job ID's: 44 45\n";
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(tail, run.out.substr(run.out.size() - tail.size())) << run.out;
    EXPECT_EQ(0, run.status);
    // One Get-Jobs for the listing; the first poll sees the first derived job alone, a later
    // one both.
    EXPECT_GE(count_operation(server->requests(), GET_JOBS), 1 + 2);
}

// Servers that misbehave: one line that says what happened, at once, and the run goes on as
// after any failed request. The run has no terminal, so the library's password prompt gets no
// password.
TEST(ConsoleRun, MisbehavingServerGetsOneLineAndTheRunGoesOn) {
    struct Case {
        std::string fault;
        std::string err;
        int status;
    };
    const Case kCases[] = {
        {"Get-Jobs=http:307@1", "The server answered with HTTP status 307\n", 0},
        {"Get-Jobs=garbage@1", "The answer is malformed\n", 0},
        {"Get-Jobs=status:0x0400:Listing refused.@1", "Listing refused.\n", 0},
        {"Get-Job-Attributes=truncate", "Can not do request:\nThe answer was cut short\n", 255},
        {"Rode-Rir=http:401", "Can not do request: The authentication was canceled.\n", 255},
        {"Rode-Rir=status:0x0406:Job #41 does not exist.",
         "Error while requesting: Job #41 does not exist.\n", 255},
        // A server's text is masked as job texts are: it can neither retitle the window nor
        // clear the screen, while well-formed UTF-8 passes as it is.
        {"Get-Jobs=status:0x0400:x \x1b]0;owned\x07 \x1b[2J \xc2\x9b \xd0\xa5@1",
         "x ?]0;owned? ?[2J ? \xd0\xa5\n", 0},
        {"Rode-Rir=status:0x0406:x \x1b]0;owned\x07 \x1b[2J",
         "Error while requesting: x ?]0;owned? ?[2J.\n", 255},
    };
    for (const auto& [fault, err, status] : kCases) {
        SCOPED_TRACE(testing::PrintToString(fault));
        auto server = start_server(kTwoHeldJobs, {fault});
        auto env = server->client_env();
        env["LC_ALL"] = "C";
        RunResult run = testing_support::run_program(
            {"setsid", testing_support::bin_dir() + "/quillan-bin"}, "41\n1\n2\n3\n4\n", env);
        EXPECT_EQ(err, run.err);
        EXPECT_EQ(status, run.status);
        EXPECT_NE(std::string::npos, run.out.find("Choose job ID to mark: ")) << run.out;
        EXPECT_LE(count_operation(server->requests(), RODE_RIR), 1);
    }
}

// The listing's answer stops after its HTTP head: the listing ends after 30 s without a byte,
// and the rest of the run works on a new connection.
TEST(ConsoleRun, StalledListingEndsAtTheSilenceBound) {
    auto server = start_server(kTwoHeldJobs, {"Get-Jobs=headers@1"});
    RunResult run = run_console(*server, "41\n1\n2\n3\n4\n");
    EXPECT_EQ("The server sent nothing for 30 seconds\n", run.err);
    EXPECT_EQ(0u, run.out.rfind("Choose job ID to mark: Setting Job MAC attributes...\n", 0))
        << run.out;
    const std::string tail = "Derived Job ID's: 44 45\n";
    EXPECT_EQ(tail, run.out.substr(run.out.size() - std::min(run.out.size(), tail.size())));
    EXPECT_EQ(0, run.status);
}

// The library's own password prompt, on the terminal of the run, for the marking request of
// both clients: the right password typed once carries it; a wrong one is asked for again at
// each of the three authentications, and then the request ends.
TEST(ConsoleRun, BothClientsAskForThePasswordOncePerAuthentication) {
    struct Program {
        std::vector<std::string> argv;
        std::string input;
        int failure_status;
        std::string marked;  // on standard output once the job is marked
    };
    const Program kPrograms[] = {
        {{testing_support::bin_dir() + "/quillan-bin"},
         "41\n1\n2\n3\n4\n",
         255,
         "Derived Job ID's: 44 45\n"},
        {{testing_support::bin_dir() + "/vesker", "-m", "41"}, "", 1, ""},
    };
    struct Case {
        std::vector<std::string> typed;
        bool marked;
        int prompts;
        int marking_requests;
    };
    const Case kCases[] = {
        {{"secret"}, true, 1, 2},
        // More lines than prompts: a fourth prompt would be answered, and counted.
        {{"wrong", "wrong", "wrong", "wrong", "wrong"}, false, 3, 4},
    };
    for (const Program& program : kPrograms) {
        for (const Case& test : kCases) {
            SCOPED_TRACE(program.argv.front() + " typing " + test.typed.front());
            auto server = start_server(kTwoHeldJobs, {"Rode-Rir=basic-auth:secret"});
            auto env = server->client_env();
            env["LC_ALL"] = "C";
            auto run = testing_support::run_on_terminal(program.argv, program.input, env,
                                                        "Password for ", test.typed);
            EXPECT_EQ(test.marked ? 0 : program.failure_status, run.result.status);
            EXPECT_EQ(
                test.marked ? "" : "Can not do request: The server refused the authentication.\n",
                run.result.err);
            EXPECT_EQ(test.prompts, run.prompts);
            EXPECT_EQ(test.marking_requests, count_operation(server->requests(), RODE_RIR));
            if (test.marked) {
                EXPECT_NE(std::string::npos, run.result.out.find(program.marked)) << run.result.out;
            }
        }
    }
}

// A server that closes a kept-alive connection while it is idle, after any request of a
// marking run: the next request goes on a new connection, sent once, and the run completes
// with exactly the requests it makes on a server that keeps its connections.
TEST(ConsoleRun, ConnectionClosedWhileIdleCostsNoRequestTwice) {
    const std::string kFaults[] = {
        "Get-Jobs=close-idle@1",
        "Get-Job-Attributes=close-idle",
        "Set-Job-MAC-Attributes=close-idle",
        "Rode-Rir=close-idle",
    };
    const std::vector<int> kRun = {GET_JOBS, GET_JOB_ATTRIBUTES, SET_JOB_MAC_ATTRIBUTES, RODE_RIR,
                                   GET_JOBS};
    for (const std::string& fault : kFaults) {
        SCOPED_TRACE(fault);
        auto server = start_server(kTwoHeldJobs, {fault});
        RunResult run = run_console(*server, "41\n1\n2\n3\n4\n");
        EXPECT_EQ("", run.err);
        EXPECT_EQ(0, run.status);
        const std::string tail = "Derived Job ID's: 44 45\n";
        EXPECT_EQ(tail, run.out.substr(run.out.size() - std::min(run.out.size(), tail.size())));
        EXPECT_EQ(kRun, operations(server->requests()));
    }
}

}  // namespace
