// What a masked text must be, judged apart from the masking: no control character is left.
#pragma once

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <string>

// The judge reads UTF-8 by the C library's own decoder, which takes exactly the well-formed
// characters; once, before the first input.
inline void use_utf8_decoder() {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        std::abort();
    }
}

// Aborts unless the text is free of C0 controls, DEL, C1 characters (U+0080 to U+009F) and the
// bytes 0x80 to 0x9F outside a well-formed character.
inline void check_printable(const std::string& text) {
    std::mbstate_t state{};
    std::size_t at = 0;
    while (at < text.size()) {
        wchar_t wide = 0;
        std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) ||
            length == 0) {
            state = std::mbstate_t{};
            auto byte = static_cast<unsigned char>(text[at]);
            if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) {
                std::abort();
            }
            ++at;
            continue;
        }
        if (wide < 0x20 || wide == 0x7F || (wide >= 0x80 && wide <= 0x9F)) {
            std::abort();
        }
        at += length;
    }
}
