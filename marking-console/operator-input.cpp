#include "operator-input.h"

#include <histedit.h>
#include <locale.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iostream>
#include <memory>

#include "terminal-keys.h"

namespace {

// The keys as a shell has them, bound by name whatever the editor's emacs map holds: Ctrl-U and
// Ctrl-W delete before the cursor (the emacs map kills the whole line and a marked region), a
// tab is typed into the line (an answer may hold one). The cursor block's sequences are
// BOUND_SEQUENCES. The terminal's bytes reach the editor only through TerminalKeys, which hands
// on these keys and text alone, so nothing else of the emacs map (the history keys, the
// incremental search, the meta keys) can ever be reached.
constexpr const char* const CONTROL_KEY_BINDINGS[][2] = {
    {"^?", "em-delete-prev-char"}, {"^H", "em-delete-prev-char"}, {"^D", "em-delete-or-list"},
    {"^A", "ed-move-to-beg"},      {"^E", "ed-move-to-end"},      {"^U", "vi-kill-line-prev"},
    {"^W", "ed-delete-prev-word"}, {"^I", "ed-insert"},           {"^M", "ed-newline"},
    {"^J", "ed-newline"},
};

// What the editor shows before the line; it asks for it again whenever it redraws the line.
std::string shown_prompt;

char* prompt_of(EditLine*) {
    return shown_prompt.data();
}

// The locale of the editor's reads: the process's own where its character set can carry what
// is typed, C.UTF-8 in place of the C or POSIX locale (whose ASCII cannot), none where neither
// holds. Only LC_CTYPE differs from the process's locale, so messages keep their language.
struct EditorLocale {
    bool usable = false;
    locale_t replacement = static_cast<locale_t>(nullptr);  // null: the process's own
};

// Whether every byte decodes, or the set is a multibyte one (UTF-8): elsewhere a letter beyond
// the set could never be typed into an answer (its bytes get the line refused), and the
// terminal's own line mode serves the operator better.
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

const EditorLocale& editor_locale() {
    static const EditorLocale chosen = [] {
        EditorLocale locale;
        const char* ctype = setlocale(LC_CTYPE, nullptr);
        if (ctype != nullptr &&
            (std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0)) {
            // A bare session or a container: the terminal almost surely sends UTF-8, and bytes
            // that are not are refused with the line, never dropped.
            locale_t base = duplocale(LC_GLOBAL_LOCALE);
            if (base != static_cast<locale_t>(nullptr)) {
                locale.replacement = newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
                if (locale.replacement == static_cast<locale_t>(nullptr)) {
                    freelocale(base);
                }
            }
            locale.usable = locale.replacement != static_cast<locale_t>(nullptr);
        } else {
            locale.usable = locale_keeps_typed_bytes();
        }
        return locale;
    }();
    return chosen;
}

// The editor's locale for the calling thread while this lives (uselocale): its decoding, its
// encoding of the line, its idea of which characters print and how wide they are.
class EditorLocaleScope {
  public:
    EditorLocaleScope() {
        if (editor_locale().replacement != static_cast<locale_t>(nullptr)) {
            previous_ = uselocale(editor_locale().replacement);
        }
    }
    ~EditorLocaleScope() {
        if (previous_ != static_cast<locale_t>(nullptr)) {
            uselocale(previous_);
        }
    }
    EditorLocaleScope(const EditorLocaleScope&) = delete;
    EditorLocaleScope& operator=(const EditorLocaleScope&) = delete;

  private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// While a line is read the terminal is in the editor's mode, and a signal must not find it so:
// these are blocked for the length of the line and taken from a signalfd between two bytes,
// where the terminal can be put right first. No handler runs behind the editor's back. (The
// editor's own handlers, EL_SIGNAL, put themselves back only from the reader we replace: a
// second stop or resize within one line would have gone unhandled.)
constexpr int LINE_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};

sigset_t line_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : LINE_SIGNALS) {
        sigaddset(&set, signal_number);
    }
    return set;
}

int line_signal_fd() {
    static const int fd = [] {
        const sigset_t set = line_signal_set();
        return signalfd(-1, &set, SFD_CLOEXEC);
    }();
    return fd;
}

// The line being read: its editor, and the terminal's modes outside and inside the editor.
struct LineInProgress {
    EditLine* editor = nullptr;
    termios normal_modes{};
    termios editor_modes{};
    bool pastes_marked = false;
};
LineInProgress line_in_progress;

// The terminal as the shell expects it, before the signal takes effect.
void leave_editor_mode() {
    if (line_in_progress.pastes_marked) {
        std::fputs("\x1b[?2004l", stdout);
        std::fflush(stdout);
    }
    tcsetattr(STDIN_FILENO, TCSADRAIN, &line_in_progress.normal_modes);
}

void return_to_editor_mode() {
    if (line_in_progress.pastes_marked) {
        std::fputs("\x1b[?2004h", stdout);
        std::fflush(stdout);
    }
    tcsetattr(STDIN_FILENO, TCSADRAIN, &line_in_progress.editor_modes);
}

// The signal, taken from the signalfd, with its own action now: an interrupt or a termination
// ends the program, a stop stops it until it is continued.
void deliver_again(int signal_number) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    raise(signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    sigprocmask(SIG_BLOCK, &only, nullptr);
}

void take_line_signal(int signal_number) {
    EditLine* editor = line_in_progress.editor;
    switch (signal_number) {
        case SIGWINCH:
            el_resize(editor);
            break;
        case SIGCONT:
            // Continued after a stop we did not see: the shell has had the terminal.
            return_to_editor_mode();
            el_set(editor, EL_REFRESH);
            break;
        default:
            leave_editor_mode();
            deliver_again(signal_number);
            // Still here: continued after a stop, or the signal's action lets the program on.
            return_to_editor_mode();
            el_set(editor, EL_REFRESH);
            break;
    }
}

// One byte of the terminal, taking the signals that come first.
int read_terminal_byte(unsigned char& byte) {
    const int signal_fd = line_signal_fd();
    while (true) {
        pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd, POLLIN, 0}};
        if (poll(ready, signal_fd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (signal_fd >= 0 && (ready[1].revents & POLLIN) != 0) {
            signalfd_siginfo taken{};
            if (read(signal_fd, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken)) {
                take_line_signal(static_cast<int>(taken.ssi_signo));
            }
            continue;
        }
        const ssize_t count = read(STDIN_FILENO, &byte, 1);
        if (count >= 0) {
            return static_cast<int>(count);
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

TerminalKeys& terminal_keys() {
    static TerminalKeys keys(read_terminal_byte);
    return keys;
}

int read_key(EditLine*, wchar_t* character) {
    return terminal_keys().next(*character);
}

// The terminal's modes as the program found them, put back when the editor ends.
termios found_modes{};
bool modes_found = false;

struct EditorEnder {
    void operator()(EditLine* editor) const {
        // el_end would put the found modes back with TCSAFLUSH, throwing away whatever the
        // operator has typed since the last line (a command meant for the shell, typed during
        // the wait for derived jobs). With editing switched off it leaves the terminal alone,
        // and the modes go back here without a flush. Between lines the editor has already
        // left the terminal in its normal mode.
        el_set(editor, EL_EDITMODE, 0);
        el_end(editor);
        if (modes_found) {
            tcsetattr(STDIN_FILENO, TCSADRAIN, &found_modes);
        }
    }
};

// One editor for the whole run, made at the first question (under the editor's locale, which
// decides what it takes for printable) and ended when the program ends. Between two lines the
// editor leaves the terminal in its normal mode, so nothing typed ahead while a request runs is
// lost. No history is set up and no configuration file is sourced: nothing of the answers is
// kept or written anywhere.
EditLine* line_editor() {
    static std::unique_ptr<EditLine, EditorEnder> editor = [] {
        modes_found = tcgetattr(STDIN_FILENO, &found_modes) == 0;
        std::unique_ptr<EditLine, EditorEnder> made(el_init("quillan-bin", stdin, stdout, stderr));
        if (made) {
            el_set(made.get(), EL_EDITOR, "emacs");
            el_set(made.get(), EL_PROMPT, prompt_of);
            el_set(made.get(), EL_GETCFN, read_key);
            // Where no signalfd can be had, the editor's own handlers are the next best thing.
            el_set(made.get(), EL_SIGNAL, line_signal_fd() < 0 ? 1 : 0);
            for (const auto& [keys, command] : CONTROL_KEY_BINDINGS) {
                el_set(made.get(), EL_BIND, keys, command, nullptr);
            }
            for (std::size_t at = 0; at < BOUND_SEQUENCE_COUNT; ++at) {
                el_set(made.get(), EL_BIND, BOUND_SEQUENCES[at].bytes, BOUND_SEQUENCES[at].command,
                       nullptr);
            }
        }
        return made;
    }();
    return editor.get();
}

// The editor works only on a terminal it can also draw on, and only in a locale that keeps what
// is typed.
bool at_terminal() {
    static const bool terminal =
        isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 && editor_locale().usable;
    return terminal;
}

// A terminal that knows bracketed paste marks pasted text, so that it can be told from keys.
bool pastes_marked() {
    const char* kind = std::getenv("TERM");
    return kind != nullptr && *kind != '\0' && std::strcmp(kind, "dumb") != 0;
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

std::optional<OperatorLine> edited_line(EditLine* editor, const std::string& prompt) {
    // Whatever the program printed before reaches the terminal ahead of the prompt.
    std::cout.flush();
    shown_prompt = prompt;
    const bool marked = pastes_marked();
    if (marked) {
        std::fputs("\x1b[?2004h", stdout);
    }
    sigset_t signals_before;
    const sigset_t line_signals = line_signal_set();
    const bool signals_taken =
        line_signal_fd() >= 0 && sigprocmask(SIG_BLOCK, &line_signals, &signals_before) == 0;
    line_in_progress.editor = editor;
    line_in_progress.pastes_marked = marked;
    tcgetattr(STDIN_FILENO, &line_in_progress.normal_modes);
    // The terminal leaves its own line mode before the prompt shows: a key typed the moment it
    // shows is the editor's, never the terminal's Ctrl-U, Ctrl-W or Backspace, nor its Ctrl-D
    // that it would hand on as a NUL. (Left to itself, the editor switches after showing it.)
    el_set(editor, EL_PREP_TERM, 1);
    tcgetattr(STDIN_FILENO, &line_in_progress.editor_modes);
    int count = 0;
    const char* line = el_gets(editor, &count);
    std::optional<OperatorLine> result;
    if (line != nullptr && count > 0) {
        result = OperatorLine{without_line_end(line), false};
    }
    if (marked) {
        std::fputs("\x1b[?2004l", stdout);
        std::fflush(stdout);
    }
    // The terminal is in its normal mode again: a signal that came after the last byte takes
    // effect now, as it would have without the editor.
    if (signals_taken) {
        sigprocmask(SIG_SETMASK, &signals_before, nullptr);
    }
    const bool refused = terminal_keys().take_refusal();
    if (!result) {
        // Ctrl-D on an empty line, or the terminal is gone. The cursor stands after the
        // prompt: what is said next starts a line of its own, as after a shell's Ctrl-D.
        std::fputs("\n", stdout);
    } else {
        result->held_control_character = refused;
    }
    std::fflush(stdout);
    return result;
}

}  // namespace

std::optional<OperatorLine> read_operator_line(const std::string& prompt) {
    if (at_terminal()) {
        EditorLocaleScope scope;
        if (EditLine* editor = line_editor()) {
            return edited_line(editor, prompt);
        }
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
    return OperatorLine{without_line_end(line), false};
}
