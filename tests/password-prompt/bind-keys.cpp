// Gives the letters of a text outside ASCII keys of their own on the X keyboard:
//   bind-keys TEXT
// xdotool types a letter that has no key by rebinding a spare key for that one keystroke and
// restoring it at once; a program slower to read its events than xdotool is to restore then
// sees a key without a letter and loses it. With a key of its own the letter is typed like
// any other.
#include <X11/Xlib.h>

#include <cstdio>
#include <set>
#include <vector>

namespace {

std::vector<unsigned long> code_points_of(const unsigned char* text) {
    std::vector<unsigned long> result;
    while (*text != 0) {
        int length = *text < 0x80 ? 1 : *text < 0xE0 ? 2 : *text < 0xF0 ? 3 : 4;
        unsigned long point = length == 1 ? *text : *text & (0x3F >> (length - 1));
        for (int i = 1; i < length && text[i] != 0; ++i) {
            point = (point << 6) | (text[i] & 0x3F);
        }
        result.push_back(point);
        for (int i = 0; i < length && *text != 0; ++i) {
            ++text;
        }
    }
    return result;
}

// The keysym of a character: Latin-1 ones are their own, the others live at 0x1000000.
KeySym keysym_of(unsigned long point) {
    return point < 0x100 ? point : 0x1000000 | point;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TEXT\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    int low = 0;
    int high = 0;
    XDisplayKeycodes(display, &low, &high);
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(display, low, high - low + 1, &per_code);

    std::set<KeySym> bound;
    std::vector<int> free_codes;
    for (int code = low; code <= high; ++code) {
        bool empty = true;
        for (int level = 0; level < per_code; ++level) {
            const KeySym sym = map[(code - low) * per_code + level];
            if (sym != NoSymbol) {
                bound.insert(sym);
                empty = false;
            }
        }
        if (empty) {
            free_codes.push_back(code);
        }
    }

    int status = 0;
    for (unsigned long point : code_points_of(reinterpret_cast<unsigned char*>(argv[1]))) {
        const KeySym sym = keysym_of(point);
        if (point < 0x80 || bound.count(sym) != 0) {
            continue;
        }
        if (free_codes.empty()) {
            std::fprintf(stderr, "%s: no free key left for U+%04lX\n", argv[0], point);
            status = 1;
            break;
        }
        KeySym both_levels[2] = {sym, sym};
        XChangeKeyboardMapping(display, free_codes.back(), 2, both_levels, 1);
        free_codes.pop_back();
        bound.insert(sym);
    }
    XFree(map);
    XCloseDisplay(display);  // flushes the changes out
    return status;
}
