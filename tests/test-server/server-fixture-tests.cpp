// The fixture format, seen through what a libcups client receives, and its errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ipp-test-client.h"
#include "test-support.h"

using testing_support::TestServer;

namespace {

// One attribute of an answer, in a form that compares exactly: its name, its value tag and every
// value in order.
struct Received {
    std::string name;
    int value_tag = 0;
    std::vector<std::string> values;  // bytes of strings and octets, decimal of numbers
    bool operator==(const Received& other) const {
        return name == other.name && value_tag == other.value_tag && values == other.values;
    }
};

// Lets gtest print a Received when a check fails; the tag is shown in hex and each value goes
// through PrintToString, so control and NUL bytes are visible.
std::ostream& operator<<(std::ostream& out, const Received& received) {
    out << received.name << " 0x" << std::hex << received.value_tag << std::dec;
    for (const std::string& value : received.values) {
        out << " [" << testing::PrintToString(value) << "]";
    }
    return out;
}

// Converts the attribute value by value, choosing the reading by its value tag.
Received received(ipp_attribute_t* attribute) {
    Received result{ippGetName(attribute), ippGetValueTag(attribute), {}};
    for (int i = 0; i < ippGetCount(attribute); ++i) {
        switch (ippGetValueTag(attribute)) {
            case IPP_TAG_INTEGER:
            case IPP_TAG_ENUM:
                // Numbers become decimal text, so the fixture's -5 is compared as "-5".
                result.values.push_back(std::to_string(ippGetInteger(attribute, i)));
                break;
            case IPP_TAG_BOOLEAN:
                result.values.push_back(ippGetBoolean(attribute, i) ? "true" : "false");
                break;
            // Octet strings are copied together with their length, so embedded NUL bytes survive,
            // as the "a\x00b" case requires.
            case IPP_TAG_STRING: {
                int length = 0;
                const char* data =
                    static_cast<const char*>(ippGetOctetString(attribute, i, &length));
                result.values.emplace_back(data, length);
                break;
            }
            // Any other tag is read as a string. A language the library reports is appended as "
            // @LANG", and a value without text adds nothing.
            default: {
                const char* language = nullptr;
                const char* text = ippGetString(attribute, i, &language);
                if (text != nullptr) {
                    result.values.push_back(text + (language ? std::string(" @") + language : ""));
                }
            }
        }
    }
    return result;
}

TEST(ServerFixture, ValuesReachTheClientAsWritten) {
    struct Case {
        std::string line;
        Received want;
    };
    // Each want holds the name, the value tag number the client receives, and the values.
    // With-language tags that were given no language arrive tagged "en". Inside quotes, "#" is
    // part of the value, and each escape yields its byte. Raw hex tags send their value bytes
    // unchanged, so "\x00\x00\x01\x00" under 0x21 reads as 256.
    const Case kCases[] = {
        {"i integer -5 0 2147483647", {"i", 0x21, {"-5", "0", "2147483647"}}},
        {"b boolean true false", {"b", 0x22, {"true", "false"}}},
        {"e enum 4", {"e", 0x23, {"4"}}},
        {"t text \"s2:c1,c3\" bare", {"t", 0x41, {"s2:c1,c3", "bare"}}},
        {R"(q text "a\\b\"c\nd\re\tf\eg\x41\xc3\xbc" "# not a comment")",
         {"q", 0x41, {"a\\b\"c\nd\re\tf\x1bgA\xc3\xbc", "# not a comment"}}},
        {"empty name \"\"", {"empty", 0x42, {""}}},
        {"tl textWithLanguage \"Gru\xc3\x9f\" zwei", {"tl", 0x35, {"Gru\xc3\x9f @en", "zwei @en"}}},
        {"nl nameWithLanguage anna", {"nl", 0x36, {"anna @en"}}},
        {"k keyword job-hold-until-specified job-incoming",
         {"k", 0x44, {"job-hold-until-specified", "job-incoming"}}},
        {"u uri ipp://localhost/printers/secure-laser",
         {"u", 0x45, {"ipp://localhost/printers/secure-laser"}}},
        {"us uriScheme ipp", {"us", 0x46, {"ipp"}}},
        {"cs charset utf-8", {"cs", 0x47, {"utf-8"}}},
        {"la naturalLanguage en", {"la", 0x48, {"en"}}},
        {"mt mimeMediaType application/pdf", {"mt", 0x49, {"application/pdf"}}},
        {"o octetString \"a\\x00b\" c", {"o", 0x30, {std::string("a\0b", 3), "c"}}},
        {"ns unsupported", {"ns", 0x10, {}}},
        {"nk unknown", {"nk", 0x12, {}}},
        {"nv no-value", {"nv", 0x13, {}}},
        // Raw tags: the values are the bytes on the wire after the tag.
        {"r1 0x41 \"as is\"", {"r1", 0x41, {"as is"}}},
        {"r2 0x21 \"\\x00\\x00\\x01\\x00\"", {"r2", 0x21, {"256"}}},
        {"r3 0x15", {"r3", 0x15, {}}},
    };
    // Job 1 comes first so that job_request(..., 1) finds this job; the cases are added after it
    // as its attributes.
    std::string fixture = "job\njob-id integer 1\n";
    std::vector<Received> want = {{"job-id", 0x21, {"1"}}};
    for (const auto& [line, attribute] : kCases) {
        // Every case comes after an indented comment and an empty line and ends in CRLF, so the
        // parser has to skip comments and blank lines and drop the carriage return.
        fixture += "  # a comment between attributes\n\n" + line + "\r\n";
        // The expected order is the fixture's order, which the answer must keep.
        want.push_back(attribute);
    }
    TestServer server(options_for(fixture));
    HttpHolder http = connect_to(server.port());
    ASSERT_TRUE(http);
    IppHolder answer = send_request(http.get(), job_request(IPP_OP_GET_JOB_ATTRIBUTES, 1));
    ASSERT_TRUE(answer);
    std::vector<Received> got;
    for (ipp_attribute_t* attribute = ippFirstAttribute(answer.get()); attribute != nullptr;
         attribute = ippNextAttribute(answer.get())) {
        // The answer's operation attributes are skipped; only the job group is compared.
        if (ippGetGroupTag(attribute) == IPP_TAG_JOB) {
            got.push_back(received(attribute));
        }
    }
    EXPECT_EQ(want, got);
}

// A raw tag the library has no name for, carrying two values, one of them empty. The attribute
// after it must still arrive, which shows the client read it through to its end.
TEST(ServerFixture, UnknownRawTagsTravelAsTheyAre) {
    TestServer server(
        options_for("job\njob-id integer 1\nodd 0x4B \"ab\\x01\" \"\"\nlast integer 2\n"));
    HttpHolder http = connect_to(server.port());
    ASSERT_TRUE(http);
    IppHolder answer = send_request(http.get(), get_jobs_request({"all"}));
    ASSERT_TRUE(answer);
    // IPP_TAG_ZERO matches the name with any value tag.
    ipp_attribute_t* odd = ippFindAttribute(answer.get(), "odd", IPP_TAG_ZERO);
    ASSERT_NE(nullptr, odd);
    EXPECT_EQ(0x4B, ippGetValueTag(odd));
    EXPECT_EQ(2, ippGetCount(odd));
    EXPECT_NE(nullptr, ippFindAttribute(answer.get(), "last", IPP_TAG_INTEGER));
}

TEST(ServerFixture, ErrorsNameTheFileAndLine) {
    // mkdtemp fills in the Xs in place, which is why this is a writable array.
    char folder[] = "/tmp/server-fixture-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    std::string path = std::string(folder) + "/bad.fixture";
    struct Case {
        std::string text;
        std::string message;  // after "PATH:"
    };
    const Case kCases[] = {
        {"job-id integer 1\n", "1: an attribute before the first \"job\" line."},
        {"job\n\n# c\nx integer one\n", "4: \"one\" is not a 32-bit integer."},
        {"job\nx integer 2147483648\n", "2: \"2147483648\" is not a 32-bit integer."},
        {"job\nx boolean yes\n", "2: a boolean is true or false, not \"yes\"."},
        {"job\nx text \"open\n", "2: unterminated quoted value."},
        {"job\nx text \"a\"b\n", "2: a quoted value must be followed by a blank."},
        {"job\nx text \"\\q\"\n", "2: unknown escape \\q."},
        {"job\nx text \"\\x4\"\n", "2: \\x wants two hex digits."},
        {"job\nx text \"a\\x00b\"\n", "2: a NUL byte fits only octetString and raw values."},
        {"job\nx text\n", "2: \"text\" wants at least one value."},
        {"job\nx no-value 1\n", "2: \"no-value\" takes no values."},
        {"job\nx words a\n", "2: unknown value tag \"words\"."},
        {"job\nx\n", "2: an attribute line wants a name and a value tag."},
        {"job 2\n", "1: \"job\" stands alone on its line."},
        {"job\nx 0x21 ab\n", "2: the library cannot read these values with this value tag."},
        {"job\nx 0x43 ab\n", "2: the library does not send this value tag as it is given."},
        {"job\nx 0x02 ab\n", "2: a raw value tag is from 0x10 to 0x7E."},
    };
    // Each case overwrites the same file and runs the server on it alone.
    for (const auto& [text, message] : kCases) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the server reads the file.
        std::ofstream(path, std::ios::binary) << text;
        auto result = testing_support::run_program(
            {testing_support::bin_dir() + "/test-print-server", "--fixture", path}, "", {}, 30);
        EXPECT_EQ(1, result.status) << text;
        // The whole of standard error must be this single line: program name, path, line number,
        // then the message.
        EXPECT_EQ("test-print-server: " + path + ":" + message + "\n", result.err) << text;
        EXPECT_EQ("", result.out) << text;
    }
    // Removes the folder together with the file in it.
    std::filesystem::remove_all(folder);
}

TEST(ServerFixture, DemoFixtureLoads) {
    // Read into a string because TestServer takes the fixture's text, not a path.
    std::ifstream file(DEMO_FIXTURE);
    std::ostringstream text;
    text << file.rdbuf();
    TestServer server(options_for(text.str()));
    HttpHolder http = connect_to(server.port());
    ASSERT_TRUE(http);
    // Without which-jobs the server applies its default selection. The expected groups are not
    // sorted by job-id: 1038 comes after 1045.
    IppHolder answer = send_request(http.get(), get_jobs_request({"job-id"}));
    ASSERT_TRUE(answer);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"job-id integer 1041"},
                                                     {"job-id integer 1042"},
                                                     {"job-id integer 1043"},
                                                     {"job-id integer 1044"},
                                                     {"job-id integer 1045"},
                                                     {"job-id integer 1038"},
                                                     {"job-id integer 1046"}}),
              job_groups(answer.get()));
}

}  // namespace
