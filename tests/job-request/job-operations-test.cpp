// The job operations against the stand-in print server over loopback, judged by what the server
// logged and by what the layer printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connection.h"
#include "hostile-values.h"
#include "job-operations.h"
#include "test-support.h"
#include "vocabulary.h"

namespace {

using testing_support::LoggedAttribute;
using testing_support::LoggedRequest;
using testing_support::ServerOptions;
using testing_support::TestServer;

// The job the server holds unless a test gives another fixture. It mixes in what the fetch must
// leave out or settle: a keyword (job-state-reasons), an empty text (mac-empty), a boolean
// (mac-flag) and the name mac-twice given twice, whose later value "second" is the one
// FetchStoresTheNonEmptyTextsOfTheJobGroup expects.
constexpr const char* kHeldJob = R"(job
job-id integer 42
job-uri uri "ipp://localhost/jobs/42"
job-printer-uri uri "ipp://localhost/printers/secure"
job-name name "Quarterly report"
job-originating-user-name name "alice"
job-state enum 4
job-state-reasons keyword job-hold-until-specified
mac-job-mac text "s2:c1"
mac-empty text ""
copies integer 1
job-priority integer 50
mac-twice name "first"
mac-flag boolean false
mac-twice name "second"
)";

// IPP delimiter tags for the operation-attributes and job-attributes groups, passed to
// LoggedRequest::group to pick one group of a logged request.
constexpr int kGroupOperation = 0x01;
constexpr int kGroupJob = 0x02;

// A connection to a fresh stand-in server, made the way the clients make it.
class JobOperations : public ::testing::Test {
  protected:
    // A default ServerOptions has an empty fixture, so tests that set only faults still get
    // kHeldJob. The user name "operator" set here is the requesting-user-name every envelope below
    // expects.
    void start(ServerOptions options = {}) {
        if (options.fixture.empty()) {
            options.fixture = kHeldJob;
        }
        server_ = std::make_unique<TestServer>(options);
        ConnectionSettings settings;
        settings.server_name = server_->address();
        settings.user_name = "operator";
        connection_ = connect_to_server(settings);
        ASSERT_NE(connection_, nullptr) << cupsLastErrorString();
    }

    // A snapshot of the server's log at the time of the call, so it is read only after the
    // operations it should show.
    std::vector<LoggedRequest> requests() const { return server_->requests(); }

    // The operation attributes that follow charset and language, as name=value texts.
    static std::vector<std::string> envelope(const LoggedRequest& request) {
        // Charset and language are skipped because they always lead
        // (SendJobRequestCarriesTheEnvelopeOnly checks that), and only the first value is kept, an
        // empty text standing for an attribute without values.
        std::vector<std::string> texts;
        for (const LoggedAttribute& a : request.group(kGroupOperation)) {
            if (a.name != "attributes-charset" && a.name != "attributes-natural-language") {
                texts.push_back(a.name + "=" + (a.values.empty() ? "" : a.values[0]));
            }
        }
        return texts;
    }

    // Renders each job attribute as name, decimal value tag and its values joined by "|": an
    // integer copies of 2 gives "copies:33=2" (0x21), a nameWithoutLanguage gives tag 66 (0x42), a
    // boolean 34 (0x22).
    static std::vector<std::string> job_group(const LoggedRequest& request) {
        std::vector<std::string> texts;
        for (const LoggedAttribute& a : request.group(kGroupJob)) {
            std::string text = a.name + ":" + std::to_string(a.value_tag) + "=";
            for (size_t i = 0; i < a.values.size(); ++i) {
                text += (i ? "|" : "") + a.values[i];
            }
            texts.push_back(text);
        }
        return texts;
    }

    std::unique_ptr<TestServer> server_;
    ConnectionHolder connection_;
};

// OP_RODE_RIR is logged as 0x5001, a vendor code; the request carries only the envelope: job-uri
// with the uri tag 0x45, requesting-user-name with the name tag 0x42, no job group, and success
// prints nothing.
TEST_F(JobOperations, SendJobRequestCarriesTheEnvelopeOnly) {
    start();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(send_job_request(connection_.get(), OP_RODE_RIR, 42, RESOURCE_JOBS));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    std::vector<LoggedRequest> log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].resource, "/jobs");
    EXPECT_EQ(log[0].operation, 0x5001);
    ASSERT_GE(log[0].attributes.size(), 2u);
    EXPECT_EQ(log[0].attributes[0].name, "attributes-charset");
    EXPECT_EQ(log[0].attributes[1].name, "attributes-natural-language");
    EXPECT_EQ(envelope(log[0]), (std::vector<std::string>{"job-uri=ipp://localhost/jobs/42",
                                                          "requesting-user-name=operator"}));
    EXPECT_EQ(log[0].find("job-uri")->value_tag, 0x45);
    EXPECT_EQ(log[0].find("requesting-user-name")->value_tag, 0x42);
    EXPECT_TRUE(job_group(log[0]).empty());
}

// A negative id is not refused before sending: the request goes out with "-7" in its job-uri, the
// call reports failure, and its message is captured only to keep it out of the test output.
TEST_F(JobOperations, JobUriNamesLocalhostAndKeepsTheSignOfTheId) {
    start();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(send_job_request(connection_.get(), OP_RODE_RIR, -7, RESOURCE_JOBS));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(requests().at(0).find("job-uri")->values.at(0), "ipp://localhost/jobs/-7");
    EXPECT_EQ(job_uri(2147483647), "ipp://localhost/jobs/2147483647");
}

// 0x0014 is Set-Job-Attributes. The parser splits "job-name=Annual report" at the blank, so
// "report" becomes an option of its own without a value and arrives as a boolean true (tag 34).
TEST_F(JobOperations, SetJobAttributesEncodesTheParsedOptions) {
    start();
    EXPECT_TRUE(set_job_attributes(connection_.get(), OP_SET_JOB_ATTRIBUTES, 42,
                                   {"copies=2", "job-name=Annual report"}));
    std::vector<LoggedRequest> log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].resource, "/jobs");
    EXPECT_EQ(log[0].operation, 0x0014);
    EXPECT_EQ(envelope(log[0]), (std::vector<std::string>{"job-uri=ipp://localhost/jobs/42",
                                                          "requesting-user-name=operator"}));
    // The option texts keep the parser's syntax: a blank separates options.
    EXPECT_EQ(job_group(log[0]),
              (std::vector<std::string>{"copies:33=2", "job-name:66=Annual", "report:34=true"}));
}

// The library's encoder adds nothing for a vendor operation code; the layer must still put the
// attributes on the wire, exactly as for Set-Job-Attributes.
TEST_F(JobOperations, VendorSetCarriesTheMacAttributes) {
    // 0x5000 is the vendor operation. Both requests carry the same job group, ordered by name
    // (mac-distribution before mac-inv-num though given the other way), each value as a name (66)
    // even where it looks like a number.
    start();
    EXPECT_TRUE(set_job_attributes(connection_.get(), OP_SET_JOB_MAC_ATTRIBUTES, 42,
                                   {"mac-inv-num=5", "mac-distribution=a^b"}));
    EXPECT_TRUE(set_job_attributes(connection_.get(), OP_SET_JOB_ATTRIBUTES, 42,
                                   {"mac-inv-num=5", "mac-distribution=a^b"}));
    std::vector<LoggedRequest> log = requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].operation, 0x5000);
    EXPECT_EQ(log[0].resource, "/jobs");
    EXPECT_EQ(job_group(log[0]),
              (std::vector<std::string>{"mac-distribution:66=a^b", "mac-inv-num:66=5"}));
    EXPECT_EQ(job_group(log[0]), job_group(log[1]));
}

// An empty map, an empty list and texts of blanks alone all count as success with no request sent
// and nothing printed.
TEST_F(JobOperations, NothingToSetSendsNothing) {
    start();
    JobAttributeMap empty;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(set_job_attributes(connection_.get(), OP_SET_JOB_ATTRIBUTES, 42, empty));
    EXPECT_TRUE(set_job_attributes(connection_.get(), OP_SET_JOB_ATTRIBUTES, 42,
                                   std::vector<std::string>{}));
    EXPECT_TRUE(set_job_attributes(connection_.get(), OP_SET_JOB_MAC_ATTRIBUTES, 42, {"", " \t "}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(requests().empty());
}

// A text the library's parser cannot read whole would lose what it could not read: "a=1 =x b=2"
// gives a=1 alone, job-name="x y gives job-name=x y. Nothing of such texts is sent.
TEST_F(JobOperations, TextsTheParserCannotReadWholeSendNothing) {
    // Each case expects the offending text itself in the message: in the second case that is "a=1
    // =x b=2", and the valid "copies=1" beside it is not sent either.
    start();
    const std::pair<std::vector<std::string>, std::string> kCases[] = {
        {{"=x"}, "=x: an \"=\" has no name before it"},
        {{"copies=1", "a=1 =x b=2"}, "a=1 =x b=2: an \"=\" has no name before it"},
        {{"job-name=\"x y"}, "job-name=\"x y: a quote is not closed"},
        {{"job-name='x\\' y"}, "job-name='x\\' y: a quote is not closed"},
        {{"job-name=\"x\"\"y z"}, "job-name=\"x\"\"y z: a quote is not closed"},
        {{"media-col={media-size={x=1}"}, "media-col={media-size={x=1}: a brace is not closed"},
        {{"a={x \"}\" y}"}, "a={x \"}\" y}: a quote is not closed"},
    };
    for (const auto& [texts, problem] : kCases) {
        SCOPED_TRACE(testing::PrintToString(texts));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(set_job_attributes(connection_.get(), OP_SET_JOB_ATTRIBUTES, 42, texts));
        EXPECT_EQ("Error while parsing options: " + problem + ".\n",
                  testing::internal::GetCapturedStderr());
    }
    EXPECT_TRUE(requests().empty());
    // What the parser reads whole goes out: closed quotes and braces, a quote inside a plain
    // part of a value (it opens nothing there), a backslash at the very end.
    EXPECT_TRUE(set_job_attributes(connection_.get(), OP_SET_JOB_ATTRIBUTES, 42,
                                   {"job-name=\"x y\"", "mac-a=b\"c", "mac-b='q\\'r'",
                                    "mac-c={k=v} mac-d=\\", "mac-e=\"x\"y\"z"}));
    // All five texts go out together as exactly one request.
    EXPECT_EQ(1u, requests().size());
}

// Values that must arrive exactly as given: one attribute each, a name, the very bytes.
TEST_F(JobOperations, MapValuesArriveWhole) {
    // Each hostile value is set under two names; they arrive ordered by name bytes, job-name
    // before mac-inv-num, each as one nameWithoutLanguage value holding exactly the given bytes.
    start();
    for (const testing_support::HostileValue& hostile : testing_support::hostile_values()) {
        const std::string& value = hostile.bytes;
        SCOPED_TRACE(testing::PrintToString(value));
        JobAttributeMap values;
        values.set("mac-inv-num", value);
        values.set("job-name", value);
        EXPECT_TRUE(set_job_attributes(connection_.get(), OP_SET_JOB_MAC_ATTRIBUTES, 42, values));
        std::vector<LoggedAttribute> job = requests().back().group(kGroupJob);
        EXPECT_EQ(2u, job.size());
        // The bound keeps the indexing within the group when the count check above has already
        // failed.
        for (size_t i = 0; i < std::min<size_t>(job.size(), 2); ++i) {
            EXPECT_EQ(job[i].name, i == 0 ? "job-name" : "mac-inv-num");
            EXPECT_EQ(job[i].value_tag, 0x42);
            EXPECT_EQ(job[i].values, std::vector<std::string>{value});
        }
    }
}

// A value that is no text (copies: an integer) goes through the encoder, which empties a
// vendor request: it must arrive with either operation.
TEST_F(JobOperations, MapKeepsCopiesAnInteger) {
    // copies must arrive as an integer (33) and job-name as a name (66) with both operations, and
    // the envelope is the same for each.
    start();
    for (ipp_op_t operation : {OP_SET_JOB_ATTRIBUTES, OP_SET_JOB_MAC_ATTRIBUTES}) {
        JobAttributeMap values;
        values.set("copies", "1");
        values.set("job-name", "Q3");
        EXPECT_TRUE(set_job_attributes(connection_.get(), operation, 42, values));
        LoggedRequest last = requests().back();
        EXPECT_EQ(last.operation, operation);
        EXPECT_EQ(last.resource, "/jobs");
        EXPECT_EQ(envelope(last), (std::vector<std::string>{"job-uri=ipp://localhost/jobs/42",
                                                            "requesting-user-name=operator"}));
        EXPECT_EQ(job_group(last), (std::vector<std::string>{"copies:33=1", "job-name:66=Q3"}));
    }
}

// The fetch merges into the map it is given rather than replacing it: "untouched" is set first and
// must still be there afterwards, and success is returned as 0.
TEST_F(JobOperations, FetchStoresTheNonEmptyTextsOfTheJobGroup) {
    start();
    JobAttributeMap map;
    map.set("untouched", "yes");
    EXPECT_EQ(fetch_job_attributes(connection_.get(), OP_GET_JOB_ATTRIBUTES, 42, map), 0);

    std::vector<LoggedRequest> log = requests();
    ASSERT_EQ(log.size(), 1u);
    // Unlike the other operations, the fetch goes to "/" as Get-Job-Attributes (0x0009), and its
    // envelope has no requesting-user-name.
    EXPECT_EQ(log[0].resource, "/");
    EXPECT_EQ(log[0].operation, 0x0009);
    EXPECT_EQ(envelope(log[0]), std::vector<std::string>{"job-uri=ipp://localhost/jobs/42"});

    // The map iterates in byte order of names, so the expected list below is sorted that way.
    std::vector<std::string> entries;
    for (const auto& [name, text] : map) {
        entries.push_back(name + "=" + text);
    }
    // No keyword, no empty text, the last of a repeated name, the map's own entry kept.
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "copies=1", "job-id=42", "job-name=Quarterly report",
                           "job-originating-user-name=alice",
                           "job-printer-uri=ipp://localhost/printers/secure", "job-priority=50",
                           "job-state=4", "job-uri=ipp://localhost/jobs/42", "mac-flag=false",
                           "mac-job-mac=s2:c1", "mac-twice=second", "untouched=yes"}));
}

// The success rule: 0, 1 and 2 are successes, 3 and every error are failures, each with one
// message carrying the library's text for the answer.
TEST_F(JobOperations, SuccessRuleAndErrorMessages) {
    // 0x0003 lies in the successful range yet counts as a failure here; 0x0406 and 0x0500 are a
    // client and a server error.
    struct Case {
        const char* status;
        bool succeeds;
        const char* text;  // the status's name: these answers carry no status-message
    } cases[] = {
        {"0x0000", true, ""},
        {"0x0001", true, ""},
        {"0x0002", true, ""},
        {"0x0003", false, "successful-ok-ignored-subscriptions"},
        {"0x0406", false, "client-error-not-found"},
        {"0x0500", false, "server-error-internal-error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ServerOptions options;
        // The same status is set for all three operations, and each case calls start again so it
        // gets a fresh server and connection.
        options.faults = {std::string("Rode-Rir=status:") + c.status,
                          std::string("Set-Job-MAC-Attributes=status:") + c.status,
                          std::string("Get-Job-Attributes=status:") + c.status};
        start(options);
        // Reads what the call printed and checks both the returned verdict and the exact one-line
        // message, or silence on success.
        auto expect_message = [&](bool result_ok) {
            std::string printed = testing::internal::GetCapturedStderr();
            EXPECT_EQ(result_ok, c.succeeds);
            EXPECT_EQ(printed, c.succeeds
                                   ? std::string()
                                   : std::string("Error while requesting: ") + c.text + ".\n");
        };
        testing::internal::CaptureStderr();
        expect_message(send_job_request(connection_.get(), OP_RODE_RIR, 42, RESOURCE_JOBS));
        testing::internal::CaptureStderr();
        expect_message(set_job_attributes(connection_.get(), OP_SET_JOB_MAC_ATTRIBUTES, 42,
                                          {"mac-inv-num=1"}));
        JobAttributeMap map;
        testing::internal::CaptureStderr();
        // The fetch reports success as 0, unlike the two calls above, which return a bool.
        expect_message(fetch_job_attributes(connection_.get(), OP_GET_JOB_ATTRIBUTES, 42, map) ==
                       0);
        if (!c.succeeds) {
            EXPECT_TRUE(map.empty()) << "a failed fetch leaves the map as it was";
        }
    }
}

TEST_F(JobOperations, NoAnswerMessages) {
    ServerOptions options;
    // "close" and "truncate" are two kinds of lost answer, each with a text of its own below.
    options.faults = {"Rode-Rir=close", "Set-Job-Attributes=truncate", "Get-Job-Attributes=close"};
    start(options);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(send_job_request(connection_.get(), OP_RODE_RIR, 42, RESOURCE_JOBS));
    EXPECT_EQ("Can not do request: The server closed the connection.\n",
              testing::internal::GetCapturedStderr());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(set_job_attributes(connection_.get(), OP_SET_JOB_ATTRIBUTES, 42, {"job-name=x"}));
    EXPECT_EQ("Can not do request: The answer was cut short.\n",
              testing::internal::GetCapturedStderr());

    // The fetch alone puts the text on a line of its own, without a period.
    testing::internal::CaptureStderr();
    JobAttributeMap map;
    // A fetch without an answer returns -1 and leaves the map empty.
    EXPECT_EQ(fetch_job_attributes(connection_.get(), OP_GET_JOB_ATTRIBUTES, 42, map), -1);
    EXPECT_EQ("Can not do request:\nThe server closed the connection\n",
              testing::internal::GetCapturedStderr());
    EXPECT_TRUE(map.empty());
}

// The second connection's user name must replace "operator" in the three requests that carry one;
// the fetch, logged fourth, carries none.
TEST_F(JobOperations, UserNameSettingReachesEveryEnvelopeThatCarriesOne) {
    start();
    ConnectionSettings settings;
    settings.server_name = server_->address();
    settings.user_name = "night-shift";
    ConnectionHolder connection(connect_to_server(settings));
    ASSERT_NE(connection, nullptr);
    JobAttributeMap values;
    values.set("mac-inv-num", "1");
    JobAttributeMap fetched;
    EXPECT_TRUE(set_job_attributes(connection.get(), OP_SET_JOB_ATTRIBUTES, 42, {"job-name=x"}));
    EXPECT_TRUE(set_job_attributes(connection.get(), OP_SET_JOB_MAC_ATTRIBUTES, 42, values));
    EXPECT_TRUE(send_job_request(connection.get(), OP_RODE_RIR, 42, RESOURCE_JOBS));
    EXPECT_EQ(fetch_job_attributes(connection.get(), OP_GET_JOB_ATTRIBUTES, 42, fetched), 0);
    std::vector<LoggedRequest> log = requests();
    ASSERT_EQ(log.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_NE(log[i].find("requesting-user-name"), nullptr);
        EXPECT_EQ(log[i].find("requesting-user-name")->values.at(0), "night-shift");
    }
    EXPECT_EQ(log[3].find("requesting-user-name"), nullptr);
}

TEST(Connection, UnreachableServerGivesNoConnection) {
    ConnectionSettings settings;
    // Bound but never listened on: nothing can take it while the test runs.
    testing_support::ClosedPort nowhere;
    // ClosedPort holds the port bound without listening, so the connect is refused rather than
    // reaching some other process.
    settings.server_name = nowhere.address();
    ConnectionHolder connection = connect_to_server(settings);
    EXPECT_EQ(connection, nullptr);
    EXPECT_STRNE(cupsLastErrorString(), "");
    // close_connection is given the empty holder to show that a missing connection is accepted.
    close_connection(connection);  // none: does nothing
}

// The job id rule both programs share: all digits, at most 2147483647; anything else would name
// another job than the one typed.
TEST(JobId, AllDigitsUpToTheLargestId) {
    // Only ASCII digits are accepted, with leading zeros ("007" gives 7) but no sign, blank or
    // escape sequence. "4294967338" is 4294967296 + 42: a parse that wrapped at 32 bits would turn
    // it into job 42, so it must give no id.
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> kCases = {
        {"42", 42},
        {"0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"4294967338", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"42abc", std::nullopt},
        {"4 2", std::nullopt},
        {" 42", std::nullopt},
        {"42 ", std::nullopt},
        {"4\x1b[D2", std::nullopt},
        {"+8", std::nullopt},
        {"-7", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    // EXPECT rather than ASSERT keeps the loop going after a failed case.
    for (const auto& [text, want] : kCases) {
        // Shown escaped, and every case is tried whatever the earlier ones gave.
        EXPECT_EQ(want, job_id_from_text(text.c_str())) << testing::PrintToString(text);
    }
}

}  // namespace
