// The request log: what the clients sent, one line per request, safe for any bytes.
#include <gtest/gtest.h>

#include "hostile-values.h"
#include "ipp-test-client.h"
#include "test-support.h"

using testing_support::LoggedAttribute;
using testing_support::LoggedRequest;
using testing_support::parse_request_log;
using testing_support::TestServer;

namespace {

// Two tests check the request log the test server keeps for each IPP request it receives, one line
// per request. The first sends a job request carrying every value type, including hostile byte
// strings, and checks what `TestServer::requests()` gives back for each attribute: group, value
// tag, name and values. The second compares the raw text of `request_log()` with exact lines,
// showing how each field is percent-escaped. It then feeds lines to `parse_request_log` and checks
// that the escapes decode back to the values that were sent.
TEST(ServerRequestLog, LogsEveryAttributeWithItsTagsAndEncodedBytes) {
    TestServer server(options_for("job\njob-id integer 42\n"));
    HttpHolder http = connect_to(server.port());
    ASSERT_TRUE(http);

    IppHolder request = job_request(0x5000, 42);
    ipp_t* r = request.get();
    std::vector<std::string> hostile;
    std::vector<const char*> hostile_texts;
    for (const auto& value : testing_support::hostile_values()) {
        hostile.push_back(value.bytes);
    }
    // `hostile_texts` keeps `c_str()` pointers into `hostile`, so it is filled only after
    // `hostile` has stopped growing; a later `push_back` could reallocate and leave the pointers
    // dangling.
    for (const std::string& value : hostile) {
        hostile_texts.push_back(value.c_str());
    }
    ippAddStrings(r, IPP_TAG_JOB, IPP_TAG_NAME, "mac-inv-num", static_cast<int>(hostile.size()),
                  nullptr, hostile_texts.data());
    // An empty text is still one value and logs as `{""}`, unlike the out-of-band `nothing`, which
    // logs no values at all.
    ippAddString(r, IPP_TAG_JOB, IPP_TAG_TEXT, "empty", nullptr, "");
    ippAddString(r, IPP_TAG_JOB, IPP_TAG_TEXTLANG, "note", "de", "Gru\xc3\x9f");
    int numbers[] = {-5, 0};
    ippAddIntegers(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "counts", 2, numbers);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", 4);
    ippAddBoolean(r, IPP_TAG_JOB, "flag", 0);
    ippAddOutOfBand(r, IPP_TAG_JOB, IPP_TAG_NOVALUE, "nothing");
    // The explicit length 3 keeps the embedded NUL, so the logged value must equal
    // `std::string("a\0,", 3)` and not the one-byte "a".
    ippAddOctetString(r, IPP_TAG_JOB, "bytes", "a\0,", 3);
    // Each value of a multi-valued range, resolution or collection as it was sent, alone.
    int lower[] = {1, 7};
    int upper[] = {3, 7};
    ippAddRanges(r, IPP_TAG_JOB, "pages", 2, lower, upper);
    int across[] = {300, 118};
    int down[] = {600, 118};
    // A resolution whose across and down match logs as one number, `118dpi`, while 300 by 600 logs
    // as `300x600dpi`.
    ippAddResolutions(r, IPP_TAG_JOB, "resolution", 2, IPP_RES_PER_INCH, across, down);
    IppHolder plain(ippNew());
    ippAddString(plain.get(), IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-type", nullptr, "plain");
    IppHolder sized(ippNew());
    ippAddInteger(sized.get(), IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", 2100);
    const ipp_t* collections[] = {plain.get(), sized.get()};
    ippAddCollections(r, IPP_TAG_JOB, "media-col", 2, collections);
    ippAddSeparator(r);
    // Added after the separator, this attribute still logs in group 0x02 as the last entry, and
    // the `=` in its name survives.
    ippAddString(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, "second=group", nullptr, "x");
    IppHolder answer = send_request(http.get(), std::move(request), "/jobs");
    ASSERT_TRUE(answer);

    std::vector<LoggedRequest> requests = server.requests();
    ASSERT_EQ(1u, requests.size());
    const LoggedRequest& logged = requests[0];
    EXPECT_EQ("/jobs", logged.resource);
    EXPECT_EQ(0x5000, logged.operation);
    struct Want {
        int group;
        int value_tag;
        std::string name;
        std::vector<std::string> values;
    };
    // The first four entries are the operation attributes that `job_request` adds, in group 0x01;
    // they are logged ahead of the job attributes, in the order they were sent.
    const Want kWant[] = {
        {0x01, 0x47, "attributes-charset", {"utf-8"}},
        {0x01, 0x48, "attributes-natural-language", {"en"}},
        {0x01, 0x45, "job-uri", {"ipp://localhost/jobs/42"}},
        {0x01, 0x42, "requesting-user-name", {"operator"}},
        {0x02, 0x42, "mac-inv-num", hostile},
        {0x02, 0x41, "empty", {""}},
        {0x02, 0x35, "note", {"Gru\xc3\x9f"}},
        {0x02, 0x21, "counts", {"-5", "0"}},
        {0x02, 0x23, "job-state", {"4"}},
        {0x02, 0x22, "flag", {"false"}},
        {0x02, 0x13, "nothing", {}},
        {0x02, 0x30, "bytes", {std::string("a\0,", 3)}},
        {0x02, 0x33, "pages", {"1-3", "7-7"}},
        {0x02, 0x32, "resolution", {"300x600dpi", "118dpi"}},
        {0x02, 0x34, "media-col", {"{media-type=plain}", "{x-dimension=2100}"}},
        {0x02, 0x44, "second=group", {"x"}},
    };
    // Asserting the count first makes the indexing in the loop below stay in range.
    ASSERT_EQ(std::size(kWant), logged.attributes.size());
    for (size_t i = 0; i < std::size(kWant); ++i) {
        const LoggedAttribute& got = logged.attributes[i];
        EXPECT_EQ(kWant[i].group, got.group) << kWant[i].name;
        EXPECT_EQ(kWant[i].value_tag, got.value_tag) << kWant[i].name;
        EXPECT_EQ(kWant[i].name, got.name);
        EXPECT_EQ(kWant[i].values, got.values) << kWant[i].name;
    }
    ASSERT_NE(nullptr, logged.find("job-state"));
    EXPECT_EQ("4", logged.find("job-state")->values.at(0));
    // The request names its job only through `job-uri`, so `find` gives null for `job-id`.
    EXPECT_EQ(nullptr, logged.find("job-id"));
    EXPECT_EQ(4u, logged.group(0x01).size());
}

TEST(ServerRequestLog, LinesAreExactAndParseBack) {
    TestServer server(options_for("job\njob-id integer 1\n"));
    HttpHolder http = connect_to(server.port());
    ASSERT_TRUE(http);
    IppHolder request = job_request(IPP_OP_SET_JOB_ATTRIBUTES, 1);
    // Each value exercises an escape: a space becomes `%20`, a comma `%2C`, `=` `%3D`, `%` `%25`,
    // and byte 0xff `%FF`. The final empty value leaves a trailing comma.
    const char* values[] = {"a b", "c,d=e%\xff", ""};
    ippAddStrings(request.get(), IPP_TAG_JOB, IPP_TAG_NAME, "mac-x y", 3, nullptr, values);
    // An out-of-band `IPP_TAG_UNKNOWN` logs as tag 12 with nothing after the `=`.
    ippAddOutOfBand(request.get(), IPP_TAG_JOB, IPP_TAG_UNKNOWN, "mac-z");
    ASSERT_TRUE(send_request(http.get(), std::move(request), "/jobs"));
    ASSERT_TRUE(send_request(http.get(), get_jobs_request({"job-id", "mac-job-mac"})));
    // In the URIs, `:` is escaped as `%3A` but `/` is not; operations appear as `0x` followed by
    // four upper-case hex digits.
    const std::string kLog =
        "/jobs 0x0014 01:47:attributes-charset=utf-8 01:48:attributes-natural-language=en "
        "01:45:job-uri=ipp%3A//localhost/jobs/1 01:42:requesting-user-name=operator "
        "02:42:mac-x%20y=a%20b,c%2Cd%3De%25%FF, 02:12:mac-z=\n"
        "/ 0x000A 01:47:attributes-charset=utf-8 01:48:attributes-natural-language=en "
        "01:45:printer-uri=ipp%3A//localhost/ 01:44:requested-attributes=job-id,mac-job-mac\n";
    EXPECT_EQ(kLog, server.request_log());

    // The parser: an empty value is a value, an out-of-band attribute has none; lower-case
    // hex is read too.
    struct Case {
        std::string line;
        std::vector<std::vector<std::string>> values;  // per attribute
    };
    // The second line uses lower-case `0x000a` and `%2c`. Tag 0x13 yields no values even though
    // text follows its `=`, while `t=` yields one empty value.
    const Case kCases[] = {
        {kLog.substr(0, kLog.find('\n')),
         {{"utf-8"},
          {"en"},
          {"ipp://localhost/jobs/1"},
          {"operator"},
          {"a b", "c,d=e%\xff", ""},
          {}}},
        {"/ 0x000a 01:44:requested-attributes=job-id,job-name 02:41:t= 02:13:x=%2c",
         {{"job-id", "job-name"}, {""}, {}}},
    };
    for (const auto& [line, want] : kCases) {
        std::vector<LoggedRequest> parsed = parse_request_log(line + "\n");
        ASSERT_EQ(1u, parsed.size()) << line;
        std::vector<std::vector<std::string>> got;
        for (const LoggedAttribute& attribute : parsed[0].attributes) {
            got.push_back(attribute.values);
        }
        EXPECT_EQ(want, got) << line;
    }
    std::vector<LoggedRequest> parsed = server.requests();
    ASSERT_EQ(2u, parsed.size());
    EXPECT_EQ(IPP_OP_GET_JOBS, parsed[1].operation);
    EXPECT_EQ("mac-x y", parsed[0].attributes.at(4).name);
    // 0x12 is the tag logged for the `IPP_TAG_UNKNOWN` attribute added at the top of this test.
    EXPECT_EQ(0x12, parsed[0].attributes.at(5).value_tag);
}

}  // namespace
