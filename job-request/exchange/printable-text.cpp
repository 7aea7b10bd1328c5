#include "printable-text.h"

#include <cstddef>

namespace {

// The length of the well-formed UTF-8 character that begins at the text, or 0 when the bytes
// there are no such character (a stray continuation byte, a lead byte without its continuation,
// an overlong form, a surrogate, a value past U+10FFFF).
size_t utf8_character_length(const unsigned char* text) {
    auto continues = [](unsigned char byte, unsigned char low, unsigned char high) {
        return byte >= low && byte <= high;
    };
    unsigned char lead = text[0];
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continues(text[1], 0x80, 0xBF) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return continues(text[1], low, high) && continues(text[2], 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return continues(text[1], low, high) && continues(text[2], 0x80, 0xBF) &&
                       continues(text[3], 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

// One step through a text: the well-formed UTF-8 character or the single byte at `at`, and
// whether it is a control character. The checks stop at the first byte that does not fit, so
// they never read past the terminating NUL.
struct TextStep {
    size_t length;
    bool control;
};

TextStep text_step(const unsigned char* at) {
    size_t length = utf8_character_length(at);
    if (length == 2) {
        return {2, at[0] == 0xC2 && at[1] <= 0x9F};  // C1 characters, U+0080 to U+009F
    }
    if (length > 0) {
        return {length, false};
    }
    // A C0 control, DEL, or a byte of the C1 range outside any UTF-8 character: an 8-bit
    // terminal takes 0x9B for the escape sequence opener as it takes ESC [.
    return {1, *at < 0x20 || *at == 0x7F || (*at >= 0x80 && *at <= 0x9F)};
}

}  // namespace

std::string printable_text(const char* text) {
    std::string printable;
    append_printable_text(text, printable);
    return printable;
}

void append_printable_text(const char* text, std::string& printable) {
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    // What is shown as it is goes over in runs: a listing masks every job's name and owner, and
    // nearly all of them are printable ASCII from end to end.
    const auto* run = at;
    while (*at != '\0') {
        if (*at >= 0x20 && *at < 0x7F) {
            ++at;
            continue;
        }
        TextStep step = text_step(at);
        if (step.control) {
            printable.append(reinterpret_cast<const char*>(run), static_cast<size_t>(at - run));
            printable += '?';
            run = at + step.length;
        }
        at += step.length;
    }
    printable.append(reinterpret_cast<const char*>(run), static_cast<size_t>(at - run));
}

bool holds_control_character(const std::string& text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    while (at < end) {
        TextStep step = text_step(at);
        if (step.control && *at != '\t') {
            return true;
        }
        at += step.length;
    }
    return false;
}
