// Texts fitted to the listing's columns: display columns under UTF-8, bytes under the C locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>

#include "column-text.h"

namespace {

// Sets LC_CTYPE for one test and puts the C locale back after it.
class CharacterLocale {
  public:
    explicit CharacterLocale(const char* name) {
        EXPECT_NE(nullptr, std::setlocale(LC_CTYPE, name)) << name;
    }
    ~CharacterLocale() { std::setlocale(LC_CTYPE, "C"); }
};

// What printf's "%-W.Ws" (or "%-Ws") makes of the text: the table's output before display
// columns were counted.
std::string printf_field(const std::string& text, int width, Overflow overflow) {
    char field[256];
    if (overflow == Overflow::cut) {
        std::snprintf(field, sizeof field, "%-*.*s", width, width, text.c_str());
    } else {
        std::snprintf(field, sizeof field, "%-*s", width, text.c_str());
    }
    return field;
}

TEST(ColumnText, Utf8CountsDisplayColumnsAndKeepsCharactersWhole) {
    CharacterLocale utf8("C.UTF-8");
    const struct {
        const char* text;
        int width;
        Overflow overflow;
        const char* want;
    } kCases[] = {
        // Two-byte letters take one column each: cut after 21 letters, padded by columns.
        {"Александра.Константинопольская", 21, Overflow::cut, "Александра.Константин"},
        {"Jörg", 8, Overflow::cut, "Jörg    "},
        {"Размер", 7, Overflow::keep, "Размер "},
        {"Владелец", 5, Overflow::keep, "Владелец"},
        // A double-width character that would straddle the edge is left out, its place padded.
        {"x報告書報告書報告書報告書", 24, Overflow::cut, "x報告書報告書報告書報告 "},
        {"報告書", 6, Overflow::cut, "報告書"},
        // A combining accent has no width and stays with its letter.
        {"e\xCC\x81"
         "e",
         1, Overflow::cut, "e\xCC\x81"},
        // A byte that begins no character, or a sequence the text ends inside, is one column.
        {"a\xFF"
         "bc",
         2, Overflow::cut, "a\xFF"},
        {"ab\xD0", 5, Overflow::cut, "ab\xD0  "},
        {"", 3, Overflow::cut, "   "},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.want, fit_to_columns(c.text, c.width, c.overflow)) << c.text;
    }
}

// ASCII texts under UTF-8, and every text under the C locale, come out exactly as printf's
// byte-counted fields did, the Latin-1 letter cut in the middle under C included.
TEST(ColumnText, SameAsPrintfWhereBytesAreColumns) {
    const char* const kTexts[] = {"alice",         "owner-of-thirty-bytes-cut-at21",
                                  "(unknown)",     "",
                                  "Total Size",    "Jörg",
                                  "ÄÄÄÄÄÄÄÄÄÄÄÄÄ", "Квартальный отчёт"};
    for (const char* locale : {"C", "C.UTF-8"}) {
        CharacterLocale character_locale(locale);
        bool ascii_only = std::string(locale) != "C";
        for (const std::string text : kTexts) {
            bool ascii =
                std::all_of(text.begin(), text.end(), [](char byte) { return (byte & 0x80) == 0; });
            if (ascii_only && !ascii) {
                continue;
            }
            for (Overflow overflow : {Overflow::cut, Overflow::keep}) {
                for (int width : {7, 21, 24}) {
                    EXPECT_EQ(printf_field(text, width, overflow),
                              fit_to_columns(text, width, overflow))
                        << locale << " " << text << " " << width;
                }
            }
        }
    }
}

}  // namespace
