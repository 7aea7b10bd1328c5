// What vesker's query prints for the attributes a server sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile-values.h"
#include "test-support.h"
#include "vesker-run.h"

using testing_support::ServerOptions;
using testing_support::TestServer;
using vesker_test::describe;
using vesker_test::run_vesker;

namespace {

// One attribute of every kind, in an order that is neither by name nor by kind.
const char* const kFixture = R"(job
job-id integer 42
job-uri uri "ipp://localhost/jobs/42"
job-state enum 4
job-state-reasons keyword job-hold-until-specified
job-name name "Quarterly report"
job-priority integer -5
copies integer 2
mac-job-mac text "s2:c1"
job-printer-state-message textWithLanguage "Ready to print"
job-originating-user-name nameWithLanguage "alice"
document-format mimeMediaType application/pdf
job-message-from-operator text ""
job-hold-until name ""
mac-distribution text "a@example.org" "b@example.org"
mac-job-marked boolean true
page-ranges-supported boolean false
time-at-completed no-value
job-uuid 0x46 urn
mac-raw 0x41 "raw text"
)";

const std::string kAll42 =
    "job-id=42\n"
    "job-uri=ipp://localhost/jobs/42\n"
    "job-state=4\n"
    "job-name=Quarterly report\n"
    "job-priority=-5\n"
    "copies=2\n"
    "mac-job-mac=s2:c1\n"
    "job-printer-state-message=Ready to print\n"
    "job-message-from-operator=\n"
    "job-hold-until=\n"
    "mac-distribution=a@example.org\n"
    "mac-job-marked=true\n"
    "page-ranges-supported=false\n"
    "mac-raw=raw text\n";

ServerOptions fixture_server() {
    ServerOptions options;
    options.fixture = kFixture;
    return options;
}

TEST(QueryOutput, PrintsTheAttributesWithATextInTheServersOrder) {
    struct Case {
        std::vector<std::string> names;
        std::string out;
    };
    const std::vector<Case> kCases = {
        {{}, kAll42},
        // The names select; the server's order stays.
        {{"copies", "job-name", "job-state"}, "job-state=4\njob-name=Quarterly report\ncopies=2\n"},
        {{"copies", "copies"}, "copies=2\n"},
        {{"Copies", "copie", "nosuch"}, ""},
        // Value tags without a text, and the operation group, never print.
        {{"job-state-reasons", "job-originating-user-name", "document-format", "time-at-completed",
          "job-uuid", "attributes-charset", "attributes-natural-language"},
         ""},
        {{"job-message-from-operator", "mac-distribution", "job-priority"},
         "job-priority=-5\njob-message-from-operator=\nmac-distribution=a@example.org\n"},
    };
    TestServer server(fixture_server());
    for (const auto& [names, out] : kCases) {
        SCOPED_TRACE(testing::PrintToString(names));
        std::vector<std::string> arguments{"42"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        auto run = run_vesker(arguments, server.client_env());
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(out, run.out);
        EXPECT_EQ("", run.err);
    }
    // job-uri only: neither a requesting user nor a selection goes to the server.
    for (const auto& request : server.requests()) {
        EXPECT_EQ("0x0009 / ipp://localhost/jobs/42", describe(request));
        EXPECT_EQ(3u, request.attributes.size());
    }
}

// A job's submitter chooses its texts: a line feed in one must not make a second line that a
// script would read as another attribute, nor an escape sequence reach the terminal.
TEST(QueryOutput, PrintsControlBytesAsQuestionMarks) {
    ServerOptions options;
    options.fixture = "job\njob-id integer 43\n";
    std::string out = "job-id=43\n";
    for (const testing_support::HostileValue& value : testing_support::hostile_values()) {
        const std::string& bytes = value.bytes;
        const std::string& printed = value.printed;
        for (const char* type : {"name", "text"}) {
            options.fixture +=
                std::string("job-name ") + type + " " + testing_support::fixture_text(bytes) + "\n";
            out += "job-name=" + printed + "\n";
        }
    }
    TestServer server(options);
    auto run = run_vesker({"43"}, server.client_env());
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(out, run.out);
}

}  // namespace
