#include "operator-input.h"

#include <histedit.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <memory>

namespace {

// Keys as a shell has them. The editor's emacs keys are the base, with these changes: Ctrl-U
// and Ctrl-W delete before the cursor (the emacs map kills the whole line and a marked region),
// a tab is typed into the line (an answer may hold one), and the keys of the common terminals'
// cursor block are named one by one, whatever the terminal description offers. The keys the
// operator is told about are bound here even where the emacs map has them already, so that
// they hold whatever that map becomes. A key sequence bound to nothing is dropped whole, so it
// can never end up in a line.
constexpr const char* const KEY_BINDINGS[][2] = {
    {"^?", "em-delete-prev-char"}, {"^H", "em-delete-prev-char"}, {"^D", "em-delete-or-list"},
    {"^A", "ed-move-to-beg"},      {"^E", "ed-move-to-end"},      {"^U", "vi-kill-line-prev"},
    {"^W", "ed-delete-prev-word"}, {"^I", "ed-insert"},           {"\\e[D", "ed-prev-char"},
    {"\\eOD", "ed-prev-char"},     {"\\e[C", "ed-next-char"},     {"\\eOC", "ed-next-char"},
    {"\\e[H", "ed-move-to-beg"},   {"\\eOH", "ed-move-to-beg"},   {"\\e[1~", "ed-move-to-beg"},
    {"\\e[7~", "ed-move-to-beg"},  {"\\e[F", "ed-move-to-end"},   {"\\eOF", "ed-move-to-end"},
    {"\\e[4~", "ed-move-to-end"},  {"\\e[8~", "ed-move-to-end"},  {"\\e[3~", "ed-delete-next-char"},
};

struct EditorEnder {
    void operator()(EditLine* editor) const { el_end(editor); }
};

// What the editor shows before the line; it asks for it again whenever it redraws the line.
std::string shown_prompt;

char* prompt_of(EditLine*) {
    return shown_prompt.data();
}

// One editor for the whole run, made at the first question and ended when the program ends,
// which puts the terminal back as it was found. Between two lines the editor leaves the
// terminal in its normal mode, so nothing typed ahead while a request runs is lost. It reads
// the terminal one byte at a time and never past the line. No history is set up and no
// configuration file is sourced: nothing of the answers is kept or written anywhere.
EditLine* line_editor() {
    static std::unique_ptr<EditLine, EditorEnder> editor = [] {
        std::unique_ptr<EditLine, EditorEnder> made(el_init("quillan-bin", stdin, stdout, stderr));
        if (made) {
            el_set(made.get(), EL_EDITOR, "emacs");
            el_set(made.get(), EL_PROMPT, prompt_of);
            // Its handlers, only while a line is read, put the terminal back into its normal
            // mode before an interrupt or a stop takes effect, and redraw after a resize.
            el_set(made.get(), EL_SIGNAL, 1);
            for (const auto& [keys, command] : KEY_BINDINGS) {
                el_set(made.get(), EL_BIND, keys, command, nullptr);
            }
        }
        return made;
    }();
    return editor.get();
}

// The editor decodes the typed bytes by the locale's character set and silently drops those it
// cannot decode: under the C locale (ASCII) every letter beyond ASCII would be lost from an
// answer that is then stored. Only where every single byte decodes, or the set is a multibyte
// one (UTF-8), does a line come out of the editor as it was typed.
bool locale_keeps_typed_bytes() {
    if (MB_CUR_MAX > 1) {
        return true;
    }
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char typed = static_cast<char>(byte);
        std::mbstate_t state{};
        wchar_t wide = 0;
        if (std::mbrtowc(&wide, &typed, 1, &state) != 1) {
            return false;
        }
    }
    return true;
}

// The editor works only on a terminal it can also draw on, and only where it keeps what is
// typed; elsewhere the terminal's own line editing (Backspace, Ctrl-U, Ctrl-W) still applies,
// and a cursor key's bytes are refused with the answer that holds them.
bool at_terminal() {
    static const bool terminal =
        isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 && locale_keeps_typed_bytes();
    return terminal;
}

// The line without its line feed and a carriage return right before it.
std::string without_line_end(std::string line) {
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
    }
    return line;
}

}  // namespace

std::optional<std::string> read_operator_line(const std::string& prompt) {
    EditLine* editor = at_terminal() ? line_editor() : nullptr;
    if (editor != nullptr) {
        // Whatever the program printed before reaches the terminal ahead of the prompt.
        std::cout.flush();
        shown_prompt = prompt;
        int count = 0;
        const char* line = el_gets(editor, &count);
        if (line == nullptr || count <= 0) {
            // Ctrl-D on an empty line, or the terminal is gone. The cursor stands after the
            // prompt: what is said next starts a line of its own, as after a shell's Ctrl-D.
            std::fputs("\n", stdout);
            std::fflush(stdout);
            return std::nullopt;
        }
        return without_line_end(line);
    }
    // std::cin is tied to std::cout, so the prompt is flushed before the read. The whole line
    // is taken, however long: it never leaks into the next question.
    std::cout << prompt;
    std::string line;
    if (!std::getline(std::cin, line)) {
        return std::nullopt;  // not one character before the end of input
    }
    if (!std::cin.eof()) {
        line.push_back('\n');  // getline consumed it
    }
    return without_line_end(line);
}
