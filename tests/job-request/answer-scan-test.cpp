// The answer scan against the installed library's reader: it lets through only what every
// reader walks alike, and over every answer it lets through it counts what the reader builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "answer-scan.h"
#include "ipp-bytes.h"
#include "reader-agreement.h"

namespace {

constexpr int kRequestId = 7;

const std::string kInteger("\0\0\0\1", 4);

std::string member(int tag, const std::string& name, const std::string& value) {
    return std::string(1, '\x4a') + IppBytes::number(0, 2) + IppBytes::number(name.size(), 2) +
           name + static_cast<char>(tag) + IppBytes::number(0, 2) +
           IppBytes::number(value.size(), 2) + value;
}

std::string value(int tag, const std::string& name, const std::string& text) {
    return static_cast<char>(tag) + IppBytes::number(name.size(), 2) + name +
           IppBytes::number(text.size(), 2) + text;
}

const std::string kEndCollection = value(0x37, "", "");

// A text with language: its language, then its text, each with its length.
std::string with_language(const std::string& language, const std::string& text) {
    return IppBytes::number(language.size(), 2) + language + IppBytes::number(text.size(), 2) +
           text;
}

ScanVerdict scanned(const std::string& message) {
    AnswerScan scan(kRequestId, 0);
    return scan.feed(reinterpret_cast<const uint8_t*>(message.data()), message.size());
}

std::string disagreement(const std::string& message) {
    return scan_reader_disagreement(reinterpret_cast<const uint8_t*>(message.data()),
                                    message.size());
}

struct Shape {
    const char* what;
    std::string attributes;  // after the job group's tag
    bool fine;
};

TEST(AnswerScan, LetsThroughOnlyWhatEveryReaderWalksAlike) {
    std::vector<Shape> shapes = {
        {"integer, boolean, enum",
         value(0x21, "a", kInteger) + value(0x22, "b", "\1") + value(0x23, "c", kInteger), true},
        {"octetString, dateTime, resolution, range",
         value(0x30, "a", "xyz") + value(0x31, "b", std::string(11, '\1')) +
             value(0x32, "c", std::string(9, '\1')) + value(0x33, "d", std::string(8, '\1')),
         true},
        {"every string",
         value(0x41, "a", "t") + value(0x42, "b", "n") + value(0x44, "c", "k") +
             value(0x45, "d", "u") + value(0x46, "e", "s") + value(0x47, "f", "c") +
             value(0x48, "g", "l") + value(0x49, "h", "m/t"),
         true},
        {"texts with language",
         value(0x35, "a", with_language("en", "t")) + value(0x36, "b", with_language("", "")) +
             value(0x35, "c", with_language("en", "t") + "rest"),
         true},
        {"out-of-band, with and without a value",
         value(0x10, "a", "") + value(0x13, "b", "x") + value(0x1f, "c", "zz"), true},
        {"keyword and name", value(0x44, "a", "k") + value(0x42, "", "n") + value(0x44, "", "k"),
         true},
        {"integer and range",
         value(0x21, "a", kInteger) + value(0x33, "", std::string(8, '\1')) +
             value(0x21, "", kInteger),
         true},
        {"a string set with no-value", value(0x41, "a", "t") + value(0x13, "", ""), true},
        {"two collections in one attribute",
         value(0x34, "a", "") + member(0x21, "x", kInteger) + kEndCollection + value(0x34, "", "") +
             kEndCollection,
         true},
        {"every group tag after the first", "\x04\x05\x0f\x02" + value(0x21, "a", kInteger), true},
        {"a longest name and value", value(0x41, std::string(32768, 'n'), std::string(32768, 'v')),
         true},

        // What readers differ on, or what no server sends.
        {"0x7f", value(0x7f, "ab", "x"), false},
        {"0x7f as it once was, with four bytes of tag",
         "\x7f" + IppBytes::number(0x21, 4) + IppBytes::number(1, 2) + "a" +
             IppBytes::number(4, 2) + kInteger,
         false},
        {"0x20", value(0x20, "a", ""), false},
        {"0x24", value(0x24, "a", ""), false},
        {"0x38", value(0x38, "a", ""), false},
        {"0x40", value(0x40, "a", ""), false},
        {"0x43", value(0x43, "a", "x"), false},
        {"0x4b", value(0x4b, "a", "x"), false},
        {"0x80", value(0x80, "a", "x"), false},
        {"0xff", value(0xff, "a", "x"), false},
        {"group tag 0", std::string(1, '\0') + value(0x21, "a", kInteger), false},
        {"operation group after another", "\x01" + value(0x21, "a", kInteger), false},
        {"a group tag in a collection", value(0x34, "a", "") + "\x02" + kEndCollection, false},
        {"the end tag in a collection", value(0x34, "a", "") + "\x03" + kEndCollection, false},
        {"a named member", value(0x34, "a", "") + value(0x21, "named", kInteger) + kEndCollection,
         false},
        {"a member name outside a collection", member(0x21, "x", kInteger), false},
        {"an endCollection outside a collection", kEndCollection + value(0x21, "a", kInteger),
         false},
        {"a member without a value", value(0x34, "a", "") + value(0x4a, "", "x") + kEndCollection,
         false},
        {"an empty member name", value(0x34, "a", "") + member(0x21, "", kInteger) + kEndCollection,
         false},
        {"a value before any attribute", value(0x21, "", kInteger), false},
        {"a value of another kind", value(0x21, "a", kInteger) + value(0x41, "", "t"), false},
        {"a name promoted to one with language",
         value(0x42, "a", "n") + value(0x36, "", with_language("en", "n")), false},
        {"an integer of 3 bytes", value(0x21, "a", "\0\0\1"), false},
        {"a boolean of 2 bytes", value(0x22, "a", "\0\1"), false},
        {"a dateTime of 10 bytes", value(0x31, "a", std::string(10, '\1')), false},
        {"a begCollection with a value", value(0x34, "a", "x") + kEndCollection, false},
        {"a language as long as the value", value(0x35, "a", IppBytes::number(2, 2) + "en"), false},
        {"a language of 64 bytes", value(0x35, "a", with_language(std::string(64, 'l'), "")),
         false},
        {"a text past its value", value(0x35, "a", with_language("en", "t").substr(0, 6) + "\0\2t"),
         false},
        {"a name of 32,769 bytes", value(0x41, std::string(32769, 'n'), "v"), false},
        {"an octetString of 32,768 bytes", value(0x30, "a", std::string(32768, 'o')), false},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        std::string message = IppBytes(2, kRequestId).raw(shape.attributes).message();
        EXPECT_EQ(shape.fine ? ScanVerdict::fine : ScanVerdict::unreadable, scanned(message));
        EXPECT_EQ("", disagreement(message));
    }
}

// What a scan fed `input` bytes of the message (all when npos) in pieces of `piece` bytes
// refuses: its verdict, and the first byte of the part that the reader must not be given (the
// message's size when none).
struct Refusal {
    ScanVerdict verdict;
    size_t from;
    bool operator==(const Refusal& other) const {
        return verdict == other.verdict && from == other.from;
    }
};

Refusal refusal_of(const std::string& message, size_t cap, size_t attribute_cap, size_t piece,
                   size_t input = std::string::npos) {
    AnswerScan scan(kRequestId, cap);
    scan.set_attribute_cap(attribute_cap);
    size_t fed = std::min(input, message.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
    for (size_t at = 0; at < fed; at += piece) {
        scan.feed(bytes + at, std::min(piece, fed - at));
    }
    if (fed < message.size()) {
        scan.end_of_input();
    }
    size_t from = 0;
    while (from < message.size() && !scan.refuses(from + 1)) {
        ++from;
    }
    return {scan.verdict(), from};
}

// A verdict refuses the part the reader reads in one go (the header, a tag, a length, a name, a
// value, a text with language whole), however the bytes were cut into feeds: the source under
// the reader looks at a whole piece before the reader has any byte of it, and gives the reader
// everything before that part and nothing from it on. The caps are looked at as the reader's
// reads come: bytes past the answer's cap refuse their part before what else is wrong in it,
// the attribute's cap where a part ends.
TEST(AnswerScan, RefusesThePartTheReaderWouldAskFor) {
    const std::string kStart = IppBytes(2, kRequestId).message();
    const size_t kAttributes = kStart.size() - 1;  // where the job group's attributes begin
    const std::string kBadLanguage = with_language(std::string(64, 'l'), "t");
    struct Case {
        const char* what;
        std::string attributes;
        size_t cap;
        size_t attribute_cap;
        size_t input;  // bytes that come, npos for all
        Refusal want;  // from: counted from where the attributes begin
    };
    const size_t npos = std::string::npos;
    const Case kCases[] = {
        {"a tag",
         value(0x21, "a", kInteger) + value(0x7f, "b", "x"),
         0,
         0,
         npos,
         {ScanVerdict::unreadable, 10}},
        {"a value's length",
         value(0x21, "a", kInteger) + value(0x21, "b", std::string("\0\0\1", 3)),
         0,
         0,
         npos,
         {ScanVerdict::unreadable, 10 + 4}},
        {"the language inside a text, with the whole text",
         value(0x21, "a", kInteger) + value(0x35, "b", kBadLanguage),
         0,
         0,
         npos,
         {ScanVerdict::unreadable, 10 + 6}},
        {"bytes past the cap, in the value they are in",
         value(0x41, "a", std::string(100, 'v')),
         kAttributes + 50,
         0,
         npos,
         {ScanVerdict::too_large, 6}},
        {"bytes past the cap before a wrong language in the same text",
         value(0x35, "a", kBadLanguage),
         kAttributes + 20,
         0,
         npos,
         {ScanVerdict::too_large, 6}},
        {"a wrong language when the text ends before the cap",
         value(0x35, "a", kBadLanguage),
         kAttributes + 200,
         0,
         kAttributes + 30,
         {ScanVerdict::unreadable, 6}},
        {"an attribute past its cap, at the end of the part that passes it",
         value(0x41, "a", std::string(30, 'v')) + value(0x41, "", std::string(30, 'w')),
         0,
         50,
         npos,
         {ScanVerdict::attribute_too_large, 36 + 5}},
        {"an attribute past its cap in a value cut short",
         value(0x41, "a", std::string(100, 'v')),
         0,
         50,
         kAttributes + 70,
         {ScanVerdict::attribute_too_large, 6}},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.what);
        std::string message = IppBytes(2, kRequestId).raw(test.attributes).message();
        size_t input = test.input;
        Refusal want{test.want.verdict, kAttributes + test.want.from};
        for (size_t piece : {message.size(), size_t{1}, size_t{3}, size_t{7}}) {
            SCOPED_TRACE(piece);
            Refusal got = refusal_of(message, test.cap, test.attribute_cap, piece, input);
            EXPECT_EQ(want.verdict, got.verdict);
            EXPECT_EQ(want.from, got.from);
        }
    }
    // The header is the first part: another request's answer is refused from its first byte.
    EXPECT_EQ((Refusal{ScanVerdict::other_request, 0}),
              refusal_of(IppBytes(2, kRequestId + 1).message(), 0, 0, 3));
}

// The answers the seeds were captured from, the hostile shapes and the refused nestings: the
// scan and the installed reader agree on each, and the answers of a real server all pass.
TEST(AnswerScan, AgreesWithTheInstalledReaderOverTheCorpus) {
    const std::filesystem::path corpus = FUZZ_CORPUS_DIR;
    int fine = 0;
    int files = 0;
    for (const char* target :
         {"answer-scan-fuzz", "attribute-text-fuzz", "held-job-listing-fuzz", "derived-jobs-fuzz",
          "job-attribute-fetch-fuzz", "query-lines-fuzz", "scan-reader-fuzz"}) {
        if (!std::filesystem::exists(corpus / target)) {
            ADD_FAILURE() << "no seeds in " << (corpus / target);
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(corpus / target)) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            EXPECT_EQ("", disagreement(bytes));
            int request_id =
                bytes.size() >= 8
                    ? (static_cast<uint8_t>(bytes[4]) << 24 | static_cast<uint8_t>(bytes[5]) << 16 |
                       static_cast<uint8_t>(bytes[6]) << 8 | static_cast<uint8_t>(bytes[7]))
                    : 0;
            AnswerScan own(request_id, 0);
            bool passed = own.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ==
                          ScanVerdict::fine;
            fine += passed ? 1 : 0;
            ++files;
            // What the stand-in server sent, it sent as a real server does.
            if (entry.path().filename().string().find("hostile") == std::string::npos &&
                entry.path().filename().string().find("nested") == std::string::npos) {
                EXPECT_TRUE(passed);
            }
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_GT(fine, 80);
    // The hostile answers' table: nestings up to far past the reader's stack (refused, so the
    // reader never reads them), the other versions, 16 MiB of texts.
    for (int depth : {1, 3, 64, 65, 200, 10000}) {
        SCOPED_TRACE(depth);
        EXPECT_EQ("", disagreement(IppBytes(2, kRequestId).nested(depth).message()));
    }
    for (int major : {0, 1, 3}) {
        SCOPED_TRACE(major);
        EXPECT_EQ("", disagreement(IppBytes(major, kRequestId).message()));
    }
    IppBytes large(2, kRequestId);
    for (int i = 0; i < 520; ++i) {
        large.attribute(0x41, "job-description-" + std::to_string(i), std::string(32767, 'x'));
    }
    EXPECT_EQ(ScanVerdict::fine, scanned(large.message()));
    EXPECT_EQ("", disagreement(large.message()));
    // 70 levels that a walk taking 0x7f for the old extension tag would not see; refused, so
    // that the reader never reads them.
    std::string hidden = behind_extension_tag(kRequestId, 70);
    EXPECT_EQ(ScanVerdict::unreadable, scanned(hidden));
    EXPECT_EQ("", disagreement(hidden));
}

}  // namespace
