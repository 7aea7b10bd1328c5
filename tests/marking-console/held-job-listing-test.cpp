// The table of jobs waiting for marking: which jobs it shows and how.
#include <gtest/gtest.h>

#include "console-test-support.h"
#include "held-job-listing.h"
#include "hostile-values.h"

namespace {

using namespace console_test;
using testing_support::ServerOptions;

// Every listing with at least one row begins with this blank line and heading; the rows below pad
// each field to a fixed width in bytes, so the heading's spacing must keep matching those widths.
const char* const kHeader =
    "\n"
    "    Job ID  Owner                             Name                                 Total "
    "Size\n";

// Each job either stands for a reason to list it (and says so in its name) or for a reason to
// leave it out (named "Not listed: ..."); the rows below hold the listed ones in server order.
const char* const kMixedJobs = R"(
job
job-id integer 1
job-name name "Plain held job"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
job-k-octets integer 3
mac-job-mac text "s2:c1"
job
job-id integer 101
job-name name "Not listed: zero label"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
mac-job-mac text "0:0"
job
job-id integer 2
job-name name "No label at all"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
job
job-id integer 102
job-name name "Not listed: empty label"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
mac-job-mac text ""
job
job-id integer 103
job-name name "Not listed: label without text"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
mac-job-mac keyword s1
job
job-id integer 3
job-name name "No job state"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
mac-job-mac text "s1:c0"
job
job-id integer 104
job-name name "Not listed: marked false"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
mac-job-marked boolean false
job
job-id integer 105
job-name name "Not listed: has mac-job-user-name"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
mac-job-user-name name "x"
job
job-id integer 106
job-name name "Not listed: marked without value"
job-printer-uri uri "ipp://localhost/printers/secret"
mac-job-marked no-value
job
job-id integer 4
job-name name "Queue uri ends in slash"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/"
job-state enum 4
job
job-id integer 107
job-name name "Not listed: pending"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 3
job
job-id integer 108
job-name name "Not listed: processing"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 5
job
job-id integer 5
job-name text "Text-typed name"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
job
job-id integer 0
job-name name "Not listed: job id 0"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
job
job-name name "Not listed: no job id"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
job
job-id enum 109
job-name name "Not listed: job id not an integer"
job-printer-uri uri "ipp://localhost/printers/secret"
job
job-id integer 6
job-name name "Owner not name-typed"
job-originating-user-name nameWithLanguage "zed"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
job
job-id integer 110
job-name name "Not listed: no printer uri"
job-state enum 4
job
job-id integer 111
job-name name "Not listed: printer uri without slash"
job-printer-uri uri "urn:queue"
job
job-id integer 112
job-name name "Not listed: printer uri as text"
job-printer-uri text "ipp://localhost/printers/secret"
job
job-id integer 7
job-name name "A name of exactly forty bytes, cut at 24"
job-originating-user-name name "owner-of-thirty-bytes-cut-at21"
job-printer-uri uri "ipp://localhost/printers/secret"
job-k-octets enum 5
job
job-id integer 8
job-name name "Three gigabytes"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-k-octets integer 3145728
job
mac-job-marked boolean true
job-id integer 113
job-name name "Not listed: marked before everything"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
job
job-id integer 114
job-name name "Not listed: user name after everything"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
mac-job-mac text "s1:c1"
mac-job-user-name name "late"
job
mac-job-mac text "s3:c3"
job-state enum 4
job-k-octets integer 2
job-printer-uri uri "ipp://localhost/printers/secret"
job-originating-user-name name "alice"
job-name name "Id comes last"
job-id integer 9
job
job-id integer 10
job-name name "Line\nforged\r\e[2J\x7Fend\xC2\x9B"
job-originating-user-name name "eve\tx"
job-printer-uri uri "ipp://localhost/printers/secret"
job
job-id integer 11
job-name name "State not an enum"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state integer 3
job
job-id integer 12
job-name name "ÄÄÄÄÄÄÄÄÄÄÄÄÄ"
job-originating-user-name name "Jörg"
job-printer-uri uri "ipp://localhost/printers/secret"
job
job-id integer 13
job-name name "Label as integer"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
mac-job-mac integer 7
job
job-id integer 14
job-name name "Owner empty"
job-originating-user-name name ""
job-printer-uri uri "ipp://localhost/printers/secret"
job
job-id integer 15
job-name name "Owner missing after empty"
job-printer-uri uri "ipp://localhost/printers/secret"
job
job-id integer -16
job-name name "Negative id and size"
job-originating-user-name name "alice"
job-printer-uri uri "ipp://localhost/printers/secret"
job-k-octets integer -2
)";

// Rows follow the server's order, not job id order. Worked values: job-k-octets 3 shows as 3072
// bytes (times 1024), 3145728 shows as 3221225472, which is beyond a 32-bit int, and -2 shows as
// -2048. Owners are cut at 21 bytes and names at 24 bytes, so the cut lands on bytes and not
// characters: "Jörg" takes five bytes and twelve "Ä" fill 24. A name that is not name-typed shows
// as "untitled", and an owner that is missing or not name-typed shows as "(unknown)".
const char* const kMixedRows =
    "    1       alice                 Plain held job           3072 bytes\n"
    "    2       alice                 No label at all          0 bytes\n"
    "    3       alice                 No job state             0 bytes\n"
    "    4       alice                 Queue uri ends in slash  0 bytes\n"
    "    5       alice                 untitled                 0 bytes\n"
    "    6       (unknown)             Owner not name-typed     0 bytes\n"
    "    7       owner-of-thirty-bytes A name of exactly forty  0 bytes\n"
    "    8       alice                 Three gigabytes          3221225472 bytes\n"
    "    9       alice                 Id comes last            2048 bytes\n"
    "    10      eve?x                 Line?forged??[2J?end?    0 bytes\n"
    "    11      alice                 State not an enum        0 bytes\n"
    "    12      Jörg                 ÄÄÄÄÄÄÄÄÄÄÄÄ 0 bytes\n"
    "    13      alice                 Label as integer         0 bytes\n"
    "    14                            Owner empty              0 bytes\n"
    "    15      (unknown)             Owner missing after empt 0 bytes\n"
    "    -16     alice                 Negative id and size     -2048 bytes\n";

std::string listing_of(const std::string& fixture, std::vector<std::string> faults = {},
                       std::string* err = nullptr) {
    ServerOptions options;
    options.fixture = fixture;
    options.faults = std::move(faults);
    TestServer server(options);
    // Empty input makes the run stop at the first prompt, so the output holds the listing and the
    // prompt and nothing from the later steps.
    RunResult run = run_console(server, "");
    // A null err means the caller does not check standard error.
    if (err != nullptr) {
        *err = run.err;
    }
    // The listing is all that comes before the prompt.
    std::size_t prompt = run.out.find("Choose job ID to mark: ");
    // If the prompt is missing, substr with npos returns all of the output, so the comparison that
    // follows still shows what was printed.
    EXPECT_NE(std::string::npos, prompt) << run.out;
    return run.out.substr(0, prompt);
}

TEST(HeldJobListing, ShowsExactlyTheJobsWaitingForMarking) {
    // One fixture covers every listing rule at once. The expected text is the heading followed by
    // exactly the rows, with nothing before or after.
    EXPECT_EQ(std::string(kHeader) + kMixedRows, listing_of(kMixedJobs));
}

TEST(HeldJobListing, NoEntries) {
    // An empty fixture and one whose only job has a "0:0" label both produce "no entries" without
    // the heading. So the heading is printed only once at least one row exists.
    const char* const kCases[] = {
        "",
        "job\njob-id integer 7\njob-printer-uri uri \"ipp://localhost/printers/p\"\n"
        "mac-job-mac text \"0:0\"\n",
    };
    for (const char* fixture : kCases) {
        // Streaming the fixture shows which case failed, because both cases share one loop.
        EXPECT_EQ("no entries\n", listing_of(fixture)) << fixture;
    }
}

// Each fault makes the first Get-Jobs request fail in a different way. Each case checks the
// standard error line and that nothing at all reaches standard output.
TEST(HeldJobListing, FailedRequestPrintsOnlyTheErrorLine) {
    // A cut-short answer has delivered whole jobs before it ends: none of them is shown.
    struct Case {
        const char* fault;
        // The whole expected line, including its line feed, is compared because the error text
        // comes first on standard error.
        std::string line;  // what the listing prints on standard error
    };
    const Case kCases[] = {
        // The status the server answered with, as the library names it.
        {"Get-Jobs=status:0x0500@1", "server-error-internal-error\n"},
        {"Get-Jobs=close@1", "The server closed the connection\n"},
        {"Get-Jobs=truncate@1", "The answer was cut short\n"},
    };
    for (const auto& [fault, line] : kCases) {
        SCOPED_TRACE(fault);
        std::string err;
        // An empty listing means that neither the heading nor the jobs received before the cut are
        // printed.
        EXPECT_EQ("", listing_of(kMixedJobs, {fault}, &err));
        // Then the run goes on to the prompt, where the input ends.
        EXPECT_EQ(line + "Input ended before a job ID; no job is marked.\n", err);
    }
}

// A submitter's name and owner texts stay in their own row and column, shown without control
// characters. The run is in the C locale, where every byte takes a column.
TEST(HeldJobListing, HostileTextsStayInTheirRowAndColumn) {
    // Builds one job for each hostile value, with the same bytes used as both its name and its
    // owner, and builds the expected row alongside it.
    std::string fixture;
    std::string rows = kHeader;
    // Ids count up from 1, so every id here is short and fits in the 8-column id field.
    int job_id = 0;
    for (const testing_support::HostileValue& value : testing_support::hostile_values()) {
        const std::string& bytes = value.bytes;
        const std::string& printed = value.printed;
        ++job_id;
        // fixture_text turns the raw bytes into the quoted form that the fixture reader accepts.
        std::string text = testing_support::fixture_text(bytes);
        fixture += "job\njob-id integer " + std::to_string(job_id) + "\njob-name name " + text +
                   "\njob-originating-user-name name " + text +
                   "\njob-printer-uri uri \"ipp://localhost/printers/p\"\n";
        // Columns are counted in bytes because the run uses the C locale. This relies on every
        // printed form being at most 21 bytes, so that neither the owner cut nor the name cut
        // applies and both paddings stay positive.
        std::size_t columns = printed.size();
        std::string id = std::to_string(job_id);
        // The layout is four spaces, then the id padded to 8, the owner padded to 22, the name
        // padded to 25, and the size. A job without job-k-octets shows as "0 bytes".
        rows += "    " + id + std::string(8 - id.size(), ' ') + printed +
                std::string(22 - columns, ' ') + printed + std::string(25 - columns, ' ') +
                "0 bytes\n";
    }
    // The whole table is compared in one check, so a stray line feed or a shifted column anywhere
    // fails the test.
    EXPECT_EQ(rows, listing_of(fixture));
}

// The listing called twice in one process: each call starts its own table.
TEST(HeldJobListing, EachCallPrintsItsOwnHeader) {
    ServerOptions options;
    options.fixture = kMixedJobs;
    TestServer server(options);
    // The holder owns the connection. The context only borrows its pointer, so the holder must
    // outlive both calls.
    ConnectionHolder connection = connect_console(server);
    const ConsoleContext console{connection.get()};
    testing::internal::CaptureStdout();
    // The second call must print the heading again. Nothing from the first call is allowed to
    // carry over and suppress it.
    list_held_jobs(console);
    list_held_jobs(console);
    std::string out = testing::internal::GetCapturedStdout();
    std::string table = std::string(kHeader) + kMixedRows;
    // Exact doubling also shows that the second call repeats the same rows, neither adding rows
    // nor losing any.
    EXPECT_EQ(table + table, out);
}

// Without a connection there is nothing to ask and nothing to print; the library's default
// server, which it would quietly connect to, hears nothing either.
TEST(HeldJobListing, WithoutConnectionNothingIsAskedOrPrinted) {
    // Capturing starts before the call, so any output, even a heading alone, would make the check
    // fail.
    testing::internal::CaptureStdout();
    // The helper runs list_held_jobs with a context that has no connection and returns what the
    // library's default server received.
    auto requests = requests_without_connection(list_held_jobs);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    // The request count is streamed so a failure shows how many requests slipped through.
    EXPECT_TRUE(requests.empty()) << requests.size() << " requests";
}

}  // namespace
