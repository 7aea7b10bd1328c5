#include "terminal-keys.h"

#include <climits>
#include <cstring>

namespace {

constexpr unsigned char ESC = 0x1b;
constexpr unsigned char CTRL_D = 0x04;

// What a terminal in bracketed-paste mode sends around pasted text.
const std::string PASTE_BEGIN = "\x1b[200~";
const std::string PASTE_END = "\x1b[201~";

// The control keys the editor binds: Ctrl-A, Ctrl-D, Ctrl-E, Ctrl-H, Ctrl-U, Ctrl-W and DEL.
bool is_bound_control(unsigned char byte) {
    return std::strchr("\x01\x04\x05\x08\x15\x17\x7f", byte) != nullptr && byte != '\0';
}

bool is_bound_sequence(const std::string& sequence) {
    for (std::size_t at = 0; at < BOUND_SEQUENCE_COUNT; ++at) {
        if (sequence == BOUND_SEQUENCES[at].bytes) {
            return true;
        }
    }
    return false;
}

// C0, DEL and C1: what printable_text would show as '?'.
bool is_control(wchar_t character) {
    return character < 0x20 || (character >= 0x7f && character <= 0x9f);
}

}  // namespace

const BoundSequence BOUND_SEQUENCES[] = {
    {"\x1b[D", "ed-prev-char"},         {"\x1bOD", "ed-prev-char"},
    {"\x1b[C", "ed-next-char"},         {"\x1bOC", "ed-next-char"},
    {"\x1b[H", "ed-move-to-beg"},       {"\x1bOH", "ed-move-to-beg"},
    {"\x1b[1~", "ed-move-to-beg"},      {"\x1b[7~", "ed-move-to-beg"},
    {"\x1b[F", "ed-move-to-end"},       {"\x1bOF", "ed-move-to-end"},
    {"\x1b[4~", "ed-move-to-end"},      {"\x1b[8~", "ed-move-to-end"},
    {"\x1b[3~", "ed-delete-next-char"},
};
const std::size_t BOUND_SEQUENCE_COUNT = sizeof BOUND_SEQUENCES / sizeof BOUND_SEQUENCES[0];

int TerminalKeys::take_byte(unsigned char& byte) {
    if (given_back_ >= 0) {
        byte = static_cast<unsigned char>(given_back_);
        given_back_ = -1;
        return 1;
    }
    return source_(byte);
}

bool TerminalKeys::take_refusal() {
    bool refused = refused_;
    refused_ = false;
    return refused;
}

int TerminalKeys::next(wchar_t& character) {
    while (true) {
        if (!pending_.empty()) {
            character = pending_.front();
            pending_.pop_front();
            return 1;
        }
        unsigned char byte = 0;
        int got = take_byte(byte);
        if (got <= 0) {
            return got;
        }
        if (byte == ESC) {
            if ((got = take_escape_sequence()) <= 0) {
                return got;
            }
            continue;
        }
        if (byte >= 0x80) {
            bool handed_on = false;
            if ((got = take_character(byte, character, handed_on)) <= 0) {
                return got;
            }
            if (handed_on) {
                return 1;
            }
            continue;
        }
        if ((byte >= 0x20 && byte != 0x7f) || byte == '\t' || byte == '\n' || byte == '\r') {
            character = byte;
            return 1;
        }
        if (in_paste_) {
            refuse();  // pasted text, and a control in it: as from a pipe
            continue;
        }
        if (byte == '\0') {
            byte = CTRL_D;
        }
        if (is_bound_control(byte)) {
            character = byte;
            return 1;
        }
        // Any other control key does nothing.
    }
}

int TerminalKeys::take_escape_sequence() {
    unsigned char byte = 0;
    int got = take_byte(byte);
    if (got <= 0) {
        return got;
    }
    std::string sequence(1, static_cast<char>(ESC));
    sequence += static_cast<char>(byte);
    if (byte == '[' || byte == 'O') {
        // CSI or SS3: parameter bytes, then intermediate bytes, then one final byte.
        bool intermediate = false;
        while (true) {
            if ((got = take_byte(byte)) <= 0) {
                return got;
            }
            if (byte >= 0x30 && byte <= 0x3f && !intermediate) {
                sequence += static_cast<char>(byte);
            } else if (byte >= 0x20 && byte <= 0x2f) {
                intermediate = true;
                sequence += static_cast<char>(byte);
            } else if (byte >= 0x40 && byte <= 0x7e) {
                sequence += static_cast<char>(byte);
                break;
            } else {
                // Cut short by a byte that cannot belong to it: what came so far is dropped,
                // and the byte is taken anew.
                given_back_ = byte;
                if (in_paste_) {
                    refuse();
                }
                return 1;
            }
        }
    } else if (byte < 0x20 || byte > 0x7e) {
        // ESC alone; the byte after it is a key of its own.
        given_back_ = byte;
        if (in_paste_) {
            refuse();
        }
        return 1;
    }
    if (sequence == PASTE_BEGIN) {
        in_paste_ = true;
    } else if (sequence == PASTE_END) {
        in_paste_ = false;
    } else if (in_paste_) {
        refuse();
    } else if (is_bound_sequence(sequence)) {
        pending_.assign(sequence.begin(), sequence.end());
    }
    return 1;
}

int TerminalKeys::take_character(unsigned char first, wchar_t& character, bool& handed_on) {
    char bytes[MB_LEN_MAX];
    std::size_t length = 0;
    bytes[length++] = static_cast<char>(first);
    while (true) {
        std::mbstate_t state{};
        wchar_t decoded = 0;
        const std::size_t result = std::mbrtowc(&decoded, bytes, length, &state);
        if (result == static_cast<std::size_t>(-2) && length < sizeof bytes) {
            unsigned char byte = 0;
            int got = take_byte(byte);
            if (got <= 0) {
                refuse();
                return got;
            }
            bytes[length++] = static_cast<char>(byte);
            continue;
        }
        if (result == static_cast<std::size_t>(-1) || result == static_cast<std::size_t>(-2)) {
            // Not a character of the locale's set. The last byte may begin the next one.
            refuse();
            if (length > 1) {
                given_back_ = static_cast<unsigned char>(bytes[length - 1]);
            }
            return 1;
        }
        if (is_control(decoded)) {
            refuse();
            return 1;
        }
        character = decoded;
        handed_on = true;
        return 1;
    }
}
