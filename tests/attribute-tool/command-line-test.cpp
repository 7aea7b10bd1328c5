// vesker's command line, run for real against the stand-in print server: what each argument
// vector prints, which status it ends with and which requests reach the server.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "test-support.h"
#include "version.h"
#include "vesker-run.h"

using testing_support::ServerOptions;
using testing_support::TestServer;
using vesker_test::describe;
using vesker_test::kMark42;
using vesker_test::kQuery42;
using vesker_test::kSet42;
using vesker_test::kSetMac42;
using vesker_test::run_vesker;

namespace {

const char* const kFixture = R"(job
job-id integer 0
job
job-id integer 5
job-name name "five"
job
job-id integer 42
job-name name "report"
job-state enum 4
)";

const std::string kHint = "Try `vesker --help' for more information.\n";
const std::string kVersion = std::string(PROGRAM_VERSION) + "\n";
const std::string kHelp = "<the usage text>";  // stands for the golden file
const std::string kProgram = "<program>";      // stands for the path vesker was run by

const std::string kAll42 = "job-id=42\njob-name=report\njob-state=4\n";

struct CommandCase {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> requests;
};

std::string expand(std::string text) {
    if (text == kHelp) {
        return vesker_test::golden_help();
    }
    for (auto at = text.find(kProgram); at != std::string::npos; at = text.find(kProgram)) {
        text.replace(at, kProgram.size(), vesker_test::vesker_path());
    }
    return text;
}

void expect_runs(const std::vector<CommandCase>& cases, const ServerOptions& options) {
    for (const auto& [arguments, status, out, err, requests] : cases) {
        TestServer server(options);
        // Shown escaped: a case's control bytes must not drive the terminal of whoever reads it.
        SCOPED_TRACE("vesker " + testing::PrintToString(arguments));
        auto run = run_vesker(arguments, server.client_env());
        EXPECT_EQ(status, run.status);
        EXPECT_EQ(expand(out), run.out);
        EXPECT_EQ(expand(err), run.err);
        EXPECT_EQ(requests, describe(server.requests()));
    }
}

ServerOptions fixture_server() {
    ServerOptions options;
    options.fixture = kFixture;
    return options;
}

TEST(CommandLine, ChoosesTheJob) {
    expect_runs(
        {
            {{"42"}, 0, kAll42, "", {kQuery42}},
            {{"-j", "42", "7"}, 0, "", "", {kQuery42}},  // 7 is an attribute name here
            {{"--job=42", "job-name"}, 0, "job-name=report\n", "", {kQuery42}},
            {{"-j42", "job-state"}, 0, "job-state=4\n", "", {kQuery42}},
            {{"-j", "5", "-j", "42", "job-id"}, 0, "job-id=42\n", "", {kQuery42}},
            {{"0"}, 0, "job-id=0\n", "", {"0x0009 / ipp://localhost/jobs/0"}},
            {{"-j", "0005"},
             0,
             "job-id=5\njob-name=five\n",
             "",
             {"0x0009 / ipp://localhost/jobs/5"}},
            {{"2147483647"},
             1,
             "",
             "Error while requesting: client-error-not-found.\n",
             {"0x0009 / ipp://localhost/jobs/2147483647"}},
            // Free arguments are moved behind the options, in their order.
            {{"42", "job-state", "-q", "job-id"}, 0, "job-id=42\njob-state=4\n", "", {kQuery42}},
        },
        fixture_server());
}

// The line that names what was wrong with the job id, before the unchanged hint.
std::string bad_job_id(const std::string& shown) {
    return "Invalid job ID '" + shown + "': digits only, at most 2147483647.\n" + kHint;
}
const std::string kNoJobId = "No job ID given.\n" + kHint;

TEST(CommandLine, RefusesWhatNamesNoJob) {
    expect_runs(
        {
            {{}, 1, "", kNoJobId, {}},
            {{"-s"}, 1, "", kNoJobId, {}},
            {{"-m", "--", "-q"}, 1, "", bad_job_id("-q"), {}},
            {{"abc"}, 1, "", bad_job_id("abc"), {}},
            {{" 42"}, 1, "", bad_job_id(" 42"), {}},
            {{"--", "-5"}, 1, "", bad_job_id("-5"), {}},
            {{"-j", "-1"}, 1, "", bad_job_id("-1"), {}},
            {{"4294967295"}, 1, "", bad_job_id("4294967295"), {}},
            {{"-j", "99999999999999999999"}, 1, "", bad_job_id("99999999999999999999"), {}},
            // A job id is all digits and fits 31 bits: anything else would name another job.
            {{"42abc"}, 1, "", bad_job_id("42abc"), {}},
            {{"-m", "12abc"}, 1, "", bad_job_id("12abc"), {}},
            {{"-m", "4294968337"}, 1, "", bad_job_id("4294968337"), {}},
            {{"4294967338"}, 1, "", bad_job_id("4294967338"), {}},
            {{"2147483648"}, 1, "", bad_job_id("2147483648"), {}},
            {{"-j", "2147483648"}, 1, "", bad_job_id("2147483648"), {}},
            {{"-j", "abc"}, 1, "", bad_job_id("abc"), {}},
            {{"-j", ""}, 1, "", bad_job_id(""), {}},
            {{"-j", " +5"}, 1, "", bad_job_id(" +5"), {}},
            {{"-j", "+5"}, 1, "", bad_job_id("+5"), {}},
            {{"-j", "-1", "5"}, 1, "", bad_job_id("-1"), {}},
            {{"-s", "-j", "4x", "job-name=x"}, 1, "", bad_job_id("4x"), {}},
            // The first bad -j decides; the text is shown masked, so it stays one line.
            {{"-j", "x", "-j", "y"}, 1, "", bad_job_id("x"), {}},
            {{"4\n2\x1b[1m"}, 1, "", bad_job_id("4?2?[1m"), {}},
        },
        fixture_server());
}

TEST(CommandLine, HelpVersionAndParserErrors) {
    expect_runs(
        {
            {{"--help"}, 0, kHelp, "", {}},
            {{"-h", "42"}, 0, kHelp, "", {}},
            {{"--he"}, 0, kHelp, "", {}},
            {{"--version"}, 0, kVersion, "", {}},
            {{"--ver", "42"}, 0, kVersion, "", {}},
            // The usage text offers -v for the version, so it gives it.
            {{"-v"}, 0, kVersion, "", {}},
            {{"-s", "-v", "42", "job-name=x"}, 0, kVersion, "", {}},
            // The first of help, version or a bad option decides.
            {{"--help", "--bogus"}, 0, kHelp, "", {}},
            {{"--version", "--help"}, 0, kVersion, "", {}},
            {{"--bogus", "--help"},
             1,
             "",
             "<program>: unrecognized option '--bogus'\n" + kHint,
             {}},
            {{"-x", "42"}, 1, "", "<program>: invalid option -- 'x'\n" + kHint, {}},
            {{"42", "-j"}, 1, "", "<program>: option requires an argument -- 'j'\n" + kHint, {}},
            {{"42", "--host"},
             1,
             "",
             "<program>: option '--host' requires an argument\n" + kHint,
             {}},
            {{"--s", "42"},
             1,
             "",
             "<program>: option '--s' is ambiguous; possibilities: '--ssl' '--set'\n" + kHint,
             {}},
            {{"--h"},
             1,
             "",
             "<program>: option '--h' is ambiguous; possibilities: '--host' '--help'\n" + kHint,
             {}},
            {{"--mark=1", "42"},
             1,
             "",
             "<program>: option '--mark' doesn't allow an argument\n" + kHint,
             {}},
        },
        fixture_server());
}

TEST(CommandLine, ModeAndMark) {
    expect_runs(
        {
            {{"-s", "-q", "42", "job-state"}, 0, "job-state=4\n", "", {kQuery42}},
            {{"-q", "-s", "42", "job-name=x"}, 0, "", "", {kSet42 + " job-name=name:x"}},
            {{"--se", "42", "job-name=x"}, 0, "", "", {kSet42 + " job-name=name:x"}},
            {{"42", "job-name=x", "--set"}, 0, "", "", {kSet42 + " job-name=name:x"}},
            {{"-s", "42"}, 0, "", "", {}},
            // In query mode the mark replaces the query and the names are not used.
            {{"-m", "42", "job-name"}, 0, "", "", {kMark42}},
            {{"--mark", "--query", "42"}, 0, "", "", {kMark42}},
            {{"-s", "-m", "42"}, 0, "", "", {kMark42}},
            {{"-sm", "42", "job-name=x", "mac-inv-num=1"},
             0,
             "",
             "",
             {kSet42 + " job-name=name:x mac-inv-num=name:1", kSetMac42 + " mac-inv-num=name:1",
              kMark42}},
        },
        fixture_server());
}

// Only a marking derives jobs: -w without -m is a usage error, whatever else the line holds,
// and nothing is sent.
TEST(CommandLine, WaitWithoutMarkIsAUsageError) {
    const std::string kNoMark =
        "--wait needs --mark: only a marked job has derived jobs to wait for.\n" + kHint;
    expect_runs(
        {
            {{"-w", "42"}, 1, "", kNoMark, {}},
            {{"-s", "--wait", "42", "job-name=x"}, 1, "", kNoMark, {}},
            {{"-q", "--wa"}, 1, "", kNoMark, {}},
            {{"-w", "-m", "x"},
             1,
             "",
             "Invalid job ID 'x': digits only, at most 2147483647.\n" + kHint,
             {}},
        },
        fixture_server());
}

// Set-Job-Attributes carries every argument whenever one is a standard attribute; the "mac-"
// arguments (whole arguments, whatever pairs they hold) also go by Set-Job-MAC-Attributes. The
// library's option list keeps the pairs sorted by name, whatever the order of the arguments.
TEST(CommandLine, SplitsTheSetByPrefix) {
    expect_runs(
        {
            {{"-s", "42", "job-name=x", "mac-inv-num=1"},
             0,
             "",
             "",
             {kSet42 + " job-name=name:x mac-inv-num=name:1", kSetMac42 + " mac-inv-num=name:1"}},
            {{"-s", "42", "mac-inv-num=1", "mac-owner-phone=555"},
             0,
             "",
             "",
             {kSetMac42 + " mac-inv-num=name:1 mac-owner-phone=name:555"}},
            {{"-s", "42", "job-name=x"}, 0, "", "", {kSet42 + " job-name=name:x"}},
            {{"-s", "42", "MAC-inv-num=1", "macinv=2", "mac"},
             0,
             "",
             "",
             {kSet42 + " mac=boolean:true MAC-inv-num=name:1 macinv=name:2"}},
            {{"-s", "42", "mac-inv-num=5 job-name=x"},
             0,
             "",
             "",
             {kSetMac42 + " job-name=name:x mac-inv-num=name:5"}},
            {{"-s", "42", "job-name=x mac-inv-num=5"},
             0,
             "",
             "",
             {kSet42 + " job-name=name:x mac-inv-num=name:5"}},
            {{"-s", "42", "job-name=x mac-inv-num=5", "mac-distribution='a^b c'"},
             0,
             "",
             "",
             {kSet42 + " job-name=name:x mac-distribution=name:a^b c mac-inv-num=name:5",
              kSetMac42 + " mac-distribution=name:a^b c"}},
            // Nothing parses to an option: nothing is sent, and that is a success.
            {{"-s", "42", ""}, 0, "", "", {}},
        },
        fixture_server());
}

// A value the library's encoder types as a number, a boolean, a resolution or a collection is
// stored only as it was typed: the encoder would make 0 of "abc", 12 of "12abc", 1 of
// 4294967297, false of "maybe", 600dpi of "600dpix", and would read the members of a
// collection the same way. A text the parser cannot read whole, or a name alone that the
// encoder would take as a number, is refused too. Either makes the command line wrong:
// nothing is sent, not even the requests and the mark its other arguments ask for.
TEST(CommandLine, StoresValuesOnlyAsTyped) {
    const std::string kParse = "Error while parsing options: ";
    const std::string kNotWhole = ": not a whole number from -2147483648 to 2147483647.\n";
    const std::string kNotRange =
        ": not a range a-b, a-, -b or a of whole numbers, 0 <= a <= b <= 2147483647.\n";
    const std::string kNotBoolean = ": not true, false, yes, no, on or off.\n";
    const std::string kNotResolution =
        ": not a resolution such as 600dpi, 118dpcm or 600x300dpi.\n";
    // Each refused argument, and what the message names before the reason.
    const std::vector<std::tuple<std::string, std::string, std::string>> kRefused = {
        {"copies=abc", "copies=abc", kNotWhole},
        {"copies=12abc", "copies=12abc", kNotWhole},
        {"copies=0x10", "copies=0x10", kNotWhole},
        {"copies=4294967297", "copies=4294967297", kNotWhole},
        {"copies=2147483648", "copies=2147483648", kNotWhole},
        {"copies=+2147483648", "copies=+2147483648", kNotWhole},
        {"copies=-2147483649", "copies=-2147483649", kNotWhole},
        {"copies=+-3", "copies=+-3", kNotWhole},
        {"copies=", "copies=", kNotWhole},
        {"copies=1,2", "copies=1,2", kNotWhole},
        {"job-priority=lots", "job-priority=lots", kNotWhole},
        {"finishings=4,x", "finishings=4,x", kNotWhole},
        {"orientation-requested=landscape", "orientation-requested=landscape", kNotWhole},
        // The message names the value as the parser read it: unquoted.
        {"copies=' 3'", "copies= 3", kNotWhole},
        {"page-ranges=1-x", "page-ranges=1-x", kNotRange},
        {"page-ranges=-", "page-ranges=-", kNotRange},
        {"page-ranges=-0", "page-ranges=-0", kNotRange},
        {"page-ranges=+3", "page-ranges=+3", kNotRange},
        {"page-ranges=1-2-3", "page-ranges=1-2-3", kNotRange},
        {"page-ranges=1-4,x", "page-ranges=1-4,x", kNotRange},
        {"page-ranges=5-4", "page-ranges=5-4", kNotRange},
        {"fit-to-page=maybe", "fit-to-page=maybe", kNotBoolean},
        {"fit-to-page=1", "fit-to-page=1", kNotBoolean},
        {"fit-to-page=", "fit-to-page=", kNotBoolean},
        {"fit-to-page=true,false", "fit-to-page=true,false", kNotBoolean},
        {"printer-resolution=abc", "printer-resolution=abc", kNotResolution},
        {"printer-resolution=600dpix", "printer-resolution=600dpix", kNotResolution},
        {"printer-resolution=600", "printer-resolution=600", kNotResolution},
        {"printer-resolution=600x300", "printer-resolution=600x300", kNotResolution},
        {"printer-resolution=0dpi", "printer-resolution=0dpi", kNotResolution},
        {"printer-resolution=600dpc", "printer-resolution=600dpc", kNotResolution},
        // Inside a collection, at any depth, each member is held to the same rules.
        {"media-col={x-dimension=abc}", "x-dimension=abc", kNotWhole},
        {"media-col={x-dimension=12x}", "x-dimension=12x", kNotWhole},
        {"media-col={media-size={x-dimension=1x y-dimension=2}}", "x-dimension=1x", kNotWhole},
        {"finishings-col={finishing-template=staple},{media-col={media-size={y-dimension=x}}}",
         "y-dimension=x", kNotWhole},
        {"media-col={media-type='plain}", "{media-type='plain}", ": a quote is not closed.\n"},
        {"media-col={media-type=plain =x media-source=tray-1}",
         "{media-type=plain =x media-source=tray-1}", ": an \"=\" has no name before it.\n"},
        {"media-col={x-dimension}", "x-dimension", ": needs a value, as in x-dimension=value.\n"},
        // A name alone is "true" to the parser: the message names the option as typed.
        {"copies", "copies", ": needs a value, as in copies=value.\n"},
        {"job-name=x nopage-ranges", "nopage-ranges",
         ": needs a value, as in nopage-ranges=value.\n"},
        {"job-name=\"unterminated", "job-name=\"unterminated", ": a quote is not closed.\n"},
        {"job-name={a=1", "job-name={a=1", ": a brace is not closed.\n"},
        {"job-name=x =y", "job-name=x =y", ": an \"=\" has no name before it.\n"},
    };
    std::vector<CommandCase> cases;
    // Nested deeper than an answer may nest collections: refused before the encoder, which
    // recurses once per level, is given it.
    std::string nested = "x=0";
    for (int level = 1; level < 64; ++level) {
        nested = "media-col={" + nested + "}";
    }
    cases.push_back({{"-s", "42", "media-col={" + nested + "}"},
                     0,
                     "",
                     "",
                     {kSet42 + " media-col=collection:{" + nested + "}"}});
    nested = "media-col={media-col={" + nested + "}}";
    cases.push_back({{"-s", "42", nested},
                     1,
                     "",
                     kParse + nested + ": collections nest more than 64 levels deep.\n",
                     {}});
    for (const auto& [argument, named, reason] : kRefused) {
        cases.push_back({{"-s", "42", argument}, 1, "", kParse + named + reason, {}});
    }
    const std::vector<CommandCase> kMore = {
        // The first bad argument stops every request of the run, the mark included.
        {{"-s", "-m", "42", "mac-inv-num=1", "job-name=x copies=x"},
         1,
         "",
         kParse + "copies=x" + kNotWhole,
         {}},
        {{"-s", "-m", "42", "mac-inv-num='5", "job-name=x"},
         1,
         "",
         kParse + "mac-inv-num='5: a quote is not closed.\n",
         {}},
        // Whole numbers within 32 bits, signed as strtol reads them, a list of them where the
        // encoder takes one; the four forms of a range; quotes that close; a plain text that
        // merely holds a quote.
        {{"-s", "42", "copies=3", "job-priority=-2147483648"},
         0,
         "",
         "",
         {kSet42 + " copies=integer:3 job-priority=integer:-2147483648"}},
        {{"-s", "42", "copies=+2", "number-up=007"},
         0,
         "",
         "",
         {kSet42 + " copies=integer:2 number-up=integer:7"}},
        {{"-s", "42", "finishings=4,5", "page-ranges=7", "number-up=2147483647"},
         0,
         "",
         "",
         {kSet42 + " finishings=enum:4,enum:5 number-up=integer:2147483647 page-ranges=range:7-7"}},
        {{"-s", "42", "page-ranges=1-3,7,9-"},
         0,
         "",
         "",
         {kSet42 + " page-ranges=range:1-3,range:7-7,range:9-2147483647"}},
        {{"-s", "42", "page-ranges=-5"}, 0, "", "", {kSet42 + " page-ranges=range:1-5"}},
        {{"-s", "42", "fit-to-page=YES", "mirror=off", "nolandscape"},
         0,
         "",
         "",
         {kSet42 + " fit-to-page=boolean:true landscape=boolean:false mirror=boolean:false"}},
        {{"-s", "42", "printer-resolution=600x300dpcm", "resolution=1200DPI"},
         0,
         "",
         "",
         {kSet42 + " printer-resolution=resolution:600x300dpcm resolution=resolution:1200dpi"}},
        {{"-s", "42", "media-col={media-type=plain media-size={x-dimension=21000 y-dimension=2}}"},
         0,
         "",
         "",
         {kSet42 + " media-col=collection:{media-size={x-dimension=21000 y-dimension=2} "
                   "media-type=plain}"}},
        {{"-s", "42", "job-name='a \"b\" c'", "mac-inv-num=x\"y"},
         0,
         "",
         "",
         {kSet42 + " job-name=name:a \"b\" c mac-inv-num=name:x\"y",
          kSetMac42 + " mac-inv-num=name:x\"y"}},
    };
    cases.insert(cases.end(), kMore.begin(), kMore.end());
    expect_runs(cases, fixture_server());
}

// The stand-in server speaks plain HTTP only: with encryption required the connection fails,
// and nothing is sent.
TEST(CommandLine, SslRequiresEncryption) {
    const std::string kRefused = "Encryption is not supported.: Unable to connect to server.\n";
    expect_runs(
        {
            {{"-E", "42"}, 1, "", kRefused, {}},
            {{"--ssl", "-s", "42", "job-name=x"}, 1, "", kRefused, {}},
        },
        fixture_server());
}

TEST(CommandLine, UserAndHostOptions) {
    ServerOptions options = fixture_server();
    TestServer server(options);
    auto env = server.client_env();

    auto as_alice = run_vesker({"-u", "alice", "-m", "42"}, env);
    EXPECT_EQ(0, as_alice.status) << as_alice.err;

    // -H wins over CUPS_SERVER, and the job-uri still names localhost.
    vesker_test::ClosedPort nowhere;
    auto elsewhere = env;
    elsewhere["CUPS_SERVER"] = nowhere.address();
    auto by_host = run_vesker({"--host", server.address(), "42", "job-id"}, elsewhere);
    EXPECT_EQ(0, by_host.status) << by_host.err;
    EXPECT_EQ("job-id=42\n", by_host.out);

    EXPECT_EQ((std::vector<std::string>{"0x5001 /jobs ipp://localhost/jobs/42 by=alice", kQuery42}),
              describe(server.requests()));
}

// Output that never arrived must not pass for an answer, on any of the paths that print.
TEST(CommandLine, LostOutputIsAFailure) {
    const std::string kLost = "Error writing to standard output: No space left on device.\n";
    TestServer server(fixture_server());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"42"}, {"--help"}, {"--version"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        auto run = run_vesker(arguments, server.client_env(), ">/dev/full");
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(kLost, run.err);
    }
    EXPECT_EQ((std::vector<std::string>{kQuery42}), describe(server.requests()));
}

// Started with its standard output closed, vesker must not write its lines into whatever
// descriptor 1 becomes: the server connection would take it. Nor may the lines pass for
// written: the query fails as with a full disk. A run that prints nothing still succeeds.
TEST(CommandLine, ClosedStandardOutputIsNeverTheConnection) {
    TestServer server(fixture_server());
    auto query = run_vesker({"42"}, server.client_env(), ">&-");
    EXPECT_EQ(1, query.status);
    EXPECT_EQ("Error writing to standard output: Bad file descriptor.\n", query.err);
    auto mark = run_vesker({"-m", "42"}, server.client_env(), ">&-");
    EXPECT_EQ(0, mark.status);
    EXPECT_EQ("", mark.err);
    EXPECT_EQ((std::vector<std::string>{kQuery42, kMark42}), describe(server.requests()));
}

TEST(CommandLine, ReportsAnUnreachableServer) {
    vesker_test::ClosedPort nowhere;
    // By the library's default server, and by -H; nothing is sent either way.
    const std::vector<std::vector<std::string>> kRuns = {
        {"-s", "42", "job-name=x"},
        {"-H", nowhere.address(), "-m", "42"},
    };
    for (const auto& arguments : kRuns) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        auto run = run_vesker(arguments, {{"CUPS_SERVER", nowhere.address()}});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        // The library's error text stands before the colon, not the program name.
        const std::string tail = ": Unable to connect to server.\n";
        ASSERT_GT(run.err.size(), tail.size()) << run.err;
        EXPECT_EQ(tail, run.err.substr(run.err.size() - tail.size()));
        EXPECT_EQ(std::string::npos, run.err.find("vesker"));
        EXPECT_EQ(run.err.size() - 1, run.err.find('\n'));
    }
}

}  // namespace
