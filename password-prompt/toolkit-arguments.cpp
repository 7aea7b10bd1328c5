#include "toolkit-arguments.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// The toolkit accepts each of its options with one dash or two.
const char* one_dash(const char* argument) {
    return argument[0] == '-' && argument[1] == '-' ? argument + 1 : argument;
}

bool named(const char* argument, const char* option) {
    return std::strcmp(one_dash(argument), option) == 0;
}

// QGuiApplication takes these off the command line together with the argument after them,
// before its platform plugin sees the rest (read from Qt 5.15). -geometry, -title and -icon
// count only when the platform is xcb, which it always is here.
bool takes_value_before_the_platform(const char* argument) {
    for (const char* option :
         {"-platformpluginpath", "-platform", "-platformtheme", "-qwindowgeometry", "-geometry",
          "-qwindowtitle", "-title", "-qwindowicon", "-icon"}) {
        if (named(argument, option)) {
            return true;
        }
    }
    return false;
}

// The arguments that the X11 platform plugin gets: what QGuiApplication leaves of argv[1..].
std::vector<char*> left_for_the_platform(int argc, char* argv[]) {
    std::vector<char*> left;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && argv[i][0] == '-' && takes_value_before_the_platform(argv[i])) {
            ++i;  // the option's value, when there is one, goes with it
            continue;
        }
        if (argv[i] != nullptr) {
            left.push_back(argv[i]);
        }
    }
    return left;
}

}  // namespace

void pin_x11_platform(int argc, char* argv[]) {
    static char xcb[] = "xcb";
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr || argv[i][0] != '-' || !takes_value_before_the_platform(argv[i])) {
            continue;
        }
        if (named(argv[i], "-platform") && i + 1 < argc) {
            argv[i + 1] = xcb;
        }
        ++i;
    }
}

const char* display_argument(int argc, char* argv[]) {
    const std::vector<char*> left = left_for_the_platform(argc, argv);
    const char* display = nullptr;
    // The X11 platform's own reading: -display with a value after it; -name and -visual also
    // take one, so a -display after them is their value.
    for (size_t i = 0; i < left.size(); ++i) {
        const bool has_value = i + 1 < left.size();
        if (named(left[i], "-display") && has_value) {
            display = left[++i];
        } else if ((named(left[i], "-name") || named(left[i], "-visual")) && has_value) {
            ++i;
        }
    }
    return display;
}
