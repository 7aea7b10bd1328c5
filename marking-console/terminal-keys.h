// The bytes an operator's terminal sends, taken apart into whole keys before the line editor
// sees any of them.
#pragma once

#include <cwchar>
#include <deque>
#include <functional>
#include <string>

// Reads the terminal a byte at a time, as the line editor asks for its next character, and
// hands on only what the editor is meant to act on:
//
// - a character of text (decoded by the calling thread's locale), a tab and a line end (CR or
//   LF);
// - the control keys the editor binds (Backspace as DEL or Ctrl-H, Ctrl-A, Ctrl-D, Ctrl-E,
//   Ctrl-U, Ctrl-W); a NUL counts as Ctrl-D: it is what the terminal's own line mode leaves of
//   a Ctrl-D typed ahead, before the editor took the terminal over;
// - the escape sequences of BOUND_SEQUENCES, each whole.
//
// Every other escape sequence (CSI with its parameters and intermediates, SS3, ESC and one
// character) is taken whole and dropped, and so is every other C0 control: a key the editor
// does not know does nothing, and no tail of it ever reaches a line. The markers of a bracketed
// paste are taken too: between them the bytes are judged as text, as if read from a pipe, so a
// pasted ESC or any other control is not a key. A control character that can only be text (a
// pasted one, a C1 character, DEL inside a paste) and bytes the locale's character set cannot
// decode are never handed on; they mark the line as refused (take_refusal).
class TerminalKeys {
  public:
    // Reads one byte into the argument: 1, 0 at the end of input, -1 on an error.
    using ByteSource = std::function<int(unsigned char&)>;

    explicit TerminalKeys(ByteSource source) : source_(std::move(source)) {}

    // The next character for the editor: 1 with the character set, 0 at the end of input, -1 on
    // an error of the source. Reads no byte beyond what that character needs.
    int next(wchar_t& character);

    // Whether, since the last call, a control character or undecodable bytes arrived; clears
    // it. The line they arrived in holds something the operator cannot have meant to store.
    bool take_refusal();

    // Whether a bracketed paste has begun and not yet ended.
    bool in_paste() const { return in_paste_; }

  private:
    // The next byte, the one given back first; the source's result.
    int take_byte(unsigned char& byte);
    // After an ESC: the rest of its sequence, taken whole. The source's result when it ended.
    int take_escape_sequence();
    // A byte of 0x80 or more begins a character of the locale's multibyte or 8-bit set.
    int take_character(unsigned char first, wchar_t& character, bool& handed_on);
    void refuse() { refused_ = true; }

    ByteSource source_;
    std::deque<wchar_t> pending_;  // the rest of a bound sequence, for the editor
    int given_back_ = -1;          // a byte read too far, taken again first
    bool in_paste_ = false;
    bool refused_ = false;
};

// The escape sequences of the cursor block that the editor binds, as the common terminals send
// them (normal and application cursor mode), with the editor's command for each.
struct BoundSequence {
    const char* bytes;
    const char* command;
};
extern const BoundSequence BOUND_SEQUENCES[];
extern const std::size_t BOUND_SEQUENCE_COUNT;
