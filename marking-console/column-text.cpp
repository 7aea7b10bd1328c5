#include "column-text.h"

#include <algorithm>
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

void append_fitted_bytes(const std::string& text, int width, Overflow overflow, std::string& line) {
    auto columns = static_cast<std::size_t>(width);
    std::size_t kept = overflow == Overflow::cut ? std::min(text.size(), columns) : text.size();
    line.append(text, 0, kept);
    if (kept < columns) {
        line.append(columns - kept, ' ');
    }
}

}  // namespace

std::string fit_to_columns(const std::string& text, int width, Overflow overflow) {
    std::string fitted;
    append_fitted(text, width, overflow, fitted);
    return fitted;
}

void append_fitted(const std::string& text, int width, Overflow overflow, std::string& line) {
    if (MB_CUR_MAX == 1) {
        return append_fitted_bytes(text, width, overflow, line);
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
    line.append(text, 0, kept);
    if (columns < width) {
        line.append(static_cast<std::size_t>(width - columns), ' ');
    }
}
