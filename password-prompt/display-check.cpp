#include "display-check.h"

// Kept apart from the Qt code: Xlib's headers define macros (Bool, Status, None) that clash
// with Qt's names.
#include <X11/Xlib.h>

bool display_reachable() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}
