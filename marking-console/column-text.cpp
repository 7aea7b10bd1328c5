#include "column-text.h"

#include <cstdlib>
#include <cwchar>

namespace {

// One character of the text: where it ends, and how many columns it takes.
struct Character {
    std::size_t length;
    int columns;
};

// A byte that does not begin a valid character, and a character that has no width of its own
// (wcwidth gives -1), show as one replacement mark in a terminal: one column each.
Character next_character(const std::string& text, std::size_t at) {
    std::mbstate_t state{};
    wchar_t wide = 0;
    std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) ||
        length == 0) {
        return {1, 1};
    }
    int columns = wcwidth(wide);
    return {length, columns < 0 ? 1 : columns};
}

std::string fit_bytes(const std::string& text, int width, Overflow overflow) {
    std::string fitted = text;
    auto columns = static_cast<std::size_t>(width);
    if (overflow == Overflow::cut && fitted.size() > columns) {
        fitted.resize(columns);
    }
    if (fitted.size() < columns) {
        fitted.append(columns - fitted.size(), ' ');
    }
    return fitted;
}

}  // namespace

std::string fit_to_columns(const std::string& text, int width, Overflow overflow) {
    if (MB_CUR_MAX == 1) {
        return fit_bytes(text, width, overflow);
    }
    std::size_t kept = 0;
    int columns = 0;
    while (kept < text.size()) {
        Character character = next_character(text, kept);
        if (overflow == Overflow::cut && columns + character.columns > width) {
            break;
        }
        kept += character.length;
        columns += character.columns;
    }
    std::string fitted = text.substr(0, kept);
    if (columns < width) {
        fitted.append(static_cast<std::size_t>(width - columns), ' ');
    }
    return fitted;
}
