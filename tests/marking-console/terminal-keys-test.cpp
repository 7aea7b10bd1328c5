// The terminal's bytes taken apart into keys, without a terminal: which characters reach the
// editor, and whether the line is marked refused.
#include <locale.h>

#include <gtest/gtest.h>

#include <string>

#include "terminal-keys.h"

namespace {

struct Taken {
    std::wstring characters;  // what the editor was handed, up to the end of input
    bool refused = false;
    bool in_paste = false;

    bool operator==(const Taken& other) const {
        return characters == other.characters && refused == other.refused &&
               in_paste == other.in_paste;
    }
};

void PrintTo(const Taken& taken, std::ostream* out) {
    *out << "{";
    for (wchar_t c : taken.characters) {
        *out << (c < 0x20 || c > 0x7e ? "\\u" + std::to_string(c) + " " : std::string(1, c));
    }
    *out << "}" << (taken.refused ? " refused" : "") << (taken.in_paste ? " in paste" : "");
}

Taken take_all(const std::string& bytes) {
    std::size_t at = 0;
    TerminalKeys keys([&](unsigned char& byte) {
        if (at == bytes.size()) {
            return 0;
        }
        byte = static_cast<unsigned char>(bytes[at++]);
        return 1;
    });
    Taken taken;
    wchar_t character = 0;
    while (keys.next(character) == 1) {
        taken.characters += character;
    }
    taken.refused = keys.take_refusal();
    taken.in_paste = keys.in_paste();
    return taken;
}

// The editor decodes by the locale; these cases are UTF-8.
class TerminalKeysTest : public testing::Test {
  protected:
    void SetUp() override {
        utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        ASSERT_NE(static_cast<locale_t>(nullptr), utf8_);
        previous_ = uselocale(utf8_);
    }
    void TearDown() override {
        uselocale(previous_);
        freelocale(utf8_);
    }

  private:
    locale_t utf8_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

TEST_F(TerminalKeysTest, KeysAreTakenWholeAndOnlyBoundOnesHandedOn) {
    const std::pair<std::string, Taken> kCases[] = {
        // Text, tab, line ends; a Cyrillic letter is one character.
        {"a\tb\r\n\xd0\xb4", {L"a\tb\r\n\x434"}},
        // Bound sequences whole; bound control keys; a NUL is Ctrl-D.
        {"\x1b[D\x1bOC\x1b[3~\x1b[1~\x1b[F", {L"\x1b[D\x1bOC\x1b[3~\x1b[1~\x1b[F"}},
        {std::string("\x7f\x08\x01\x05\x15\x17\x04\0", 8), {L"\x7f\x08\x01\x05\x15\x17\x04\x04"}},
        // Unknown sequences and control keys: nothing at all, and what follows is kept.
        {"ab\x1b[15~c\x1b[24~\x1b[2~\x1b[5~\x1b[A\x1b[B", {L"abc"}},
        {"1\x1b[1;5D"
         "2\x1b[1;3C\x1b[>0c\x1b[ q",
         {L"12"}},
        {"\x1bOP\x1bO5S\x1b"
         "b\x1b"
         "f\x1b.x",
         {L"x"}},
        {"\x12x\x0b\x19\x14\x0c\x07y", {L"xy"}},
        {"\x1b\x1b[Az", {L"z"}},
        // A sequence cut short by a byte that cannot belong to it: that byte counts on its own.
        {"\x1b[12\x02x\x1b[1\x01\x1b[\xd0\xb4", {L"x\x01\x434"}},
        {"\x1b\r", {L"\r"}},
        // A stray end of paste is dropped; a paste is text, and a control in it refuses.
        {"\x1b[201~a", {L"a"}},
        {"\x1b[200~a b\tc\rd\x1b[201~", {L"a b\tc\rd"}},
        {"\x1b[200~a\x1b[31mb\x1b[201~", {L"ab", true}},
        {"\x1b[200~a\x7f\x1b[201~", {L"a", true}},
        {"\x1b[200~a\x1b[D\x1b[201~", {L"a", true}},
        {"\x1b[200~a", {L"a", false, true}},
        // Characters no key sends: C1 controls, bytes that do not decode.
        {"a\xc2\x9b"
         "b",
         {L"ab", true}},
        {"a\x9b"
         "b\x85",
         {L"ab", true}},
        {"A\xe9"
         "B",
         {L"AB", true}},
        {"\xd0", {L"", true}},
    };
    for (const auto& [bytes, want] : kCases) {
        EXPECT_EQ(want, take_all(bytes)) << testing::PrintToString(bytes);
    }
}

}  // namespace
