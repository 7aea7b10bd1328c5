#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "attribute-text.h"
#include "ipp-holders.h"

namespace {

std::optional<std::string> text_of(ipp_attribute_t* attribute) {
    RenderedText text = attribute_value_text(attribute);
    if (!text) {
        return std::nullopt;
    }
    return std::string(text.get());
}

TEST(AttributeValueText, RendersEachValueTagAsItsText) {
    IppHolder ipp(ippNew());
    ipp_t* m = ipp.get();
    const char* const two_texts[] = {"first", "second"};
    struct Case {
        const char* what;
        ipp_attribute_t* attribute;
        std::optional<std::string> want;
    } cases[] = {
        {"integer", ippAddInteger(m, IPP_TAG_JOB, IPP_TAG_INTEGER, "a", 42), "42"},
        {"negative integer", ippAddInteger(m, IPP_TAG_JOB, IPP_TAG_INTEGER, "b", -5), "-5"},
        {"integer minimum", ippAddInteger(m, IPP_TAG_JOB, IPP_TAG_INTEGER, "c", INT32_MIN),
         "-2147483648"},
        {"enum", ippAddInteger(m, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", 4), "4"},
        {"boolean true", ippAddBoolean(m, IPP_TAG_JOB, "d", 1), "true"},
        {"boolean false", ippAddBoolean(m, IPP_TAG_JOB, "e", 0), "false"},
        {"textWithLanguage drops the language",
         ippAddString(m, IPP_TAG_JOB, IPP_TAG_TEXTLANG, "f", "de", "Bericht"), "Bericht"},
        {"textWithoutLanguage", ippAddString(m, IPP_TAG_JOB, IPP_TAG_TEXT, "g", nullptr, "a b"),
         "a b"},
        {"nameWithoutLanguage", ippAddString(m, IPP_TAG_JOB, IPP_TAG_NAME, "h", nullptr, "x"), "x"},
        {"uri", ippAddString(m, IPP_TAG_JOB, IPP_TAG_URI, "i", nullptr, "ipp://h/p"), "ipp://h/p"},
        {"empty name is empty, not none",
         ippAddString(m, IPP_TAG_JOB, IPP_TAG_NAME, "j", nullptr, ""), ""},
        {"multi-valued gives its first value",
         ippAddStrings(m, IPP_TAG_JOB, IPP_TAG_TEXT, "k", 2, nullptr, two_texts), "first"},
        {"keyword has no text",
         ippAddString(m, IPP_TAG_JOB, IPP_TAG_KEYWORD, "l", nullptr, "job-incoming"), std::nullopt},
        {"nameWithLanguage has no text",
         ippAddString(m, IPP_TAG_JOB, IPP_TAG_NAMELANG, "m", "en", "x"), std::nullopt},
        {"uriScheme has no text",
         ippAddString(m, IPP_TAG_JOB, IPP_TAG_URISCHEME, "n", nullptr, "ipp"), std::nullopt},
        {"charset has no text",
         ippAddString(m, IPP_TAG_JOB, IPP_TAG_CHARSET, "o", nullptr, "utf-8"), std::nullopt},
        {"mimeMediaType has no text",
         ippAddString(m, IPP_TAG_JOB, IPP_TAG_MIMETYPE, "p", nullptr, "text/plain"), std::nullopt},
        {"out-of-band has no text", ippAddOutOfBand(m, IPP_TAG_JOB, IPP_TAG_NOVALUE, "q"),
         std::nullopt},
        {"octetString has no text", ippAddOctetString(m, IPP_TAG_JOB, "r", "ab", 2), std::nullopt},
        {"rangeOfInteger has no text", ippAddRange(m, IPP_TAG_JOB, "s", 1, 5), std::nullopt},
        {"resolution has no text",
         ippAddResolution(m, IPP_TAG_JOB, "t", IPP_RES_PER_INCH, 300, 300), std::nullopt},
        {"no attribute", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_of(c.attribute), c.want) << c.what;
    }
}

TEST(PrintableText, ControlCharactersBecomeQuestionMarks) {
    const std::vector<std::pair<std::string, std::string>> kCases = {
        {"", ""},
        {"plain text ~!", "plain text ~!"},
        {"a\nb\r\tc", "a?b??c"},
        {"\x01\x1f\x20\x7e\x7f", "?? ~?"},
        {"caf\xc3\xa9 \xa0\xff", "caf\xc3\xa9 \xa0\xff"},  // other bytes above 0x7F stay
        // Bytes 0x80 to 0x9F outside a well-formed UTF-8 character: an 8-bit terminal reads
        // 0x9B as the opener of an escape sequence, 0x85 as a line end.
        {"a\x85z\x9b"
         "2J\x80\x9f",
         "a?z?2J??"},
        // Inside well-formed characters the same bytes are continuation bytes and stay:
        // Cyrillic \xd1\x85, three- and four-byte characters ending in 0x80 to 0x9F.
        {"\xd1\x85\xe2\x80\x9c\xf0\x9f\x98\x80", "\xd1\x85\xe2\x80\x9c\xf0\x9f\x98\x80"},
        // Malformed: an overlong form, a lead byte cut short, a surrogate; their 0x80 to 0x9F
        // bytes count as stray.
        {"\xc0\x85|\xe2\x80|\xed\xa0\x80|\xd1", "\xc0?|\xe2?|\xed\xa0?|\xd1"},
        // C1 characters, U+0080 to U+009F: one '?' for the two bytes of each.
        {"\xc2\x80|\xc2\x9b"
         "2J|\xc2\x9f",
         "?|?2J|?"},
        {"\xc2\x9b\xc2\x9b", "??"},
        {"\xc2\x7f\xc2\xa0\xc3\x80\xc2", "\xc2?\xc2\xa0\xc3\x80\xc2"},
    };
    for (const auto& [text, want] : kCases) {
        EXPECT_EQ(want, printable_text(text.c_str())) << testing::PrintToString(text);
    }
}

}  // namespace
