#include "messages.h"

#include <clocale>

namespace {

// Where the packages put the catalogues; a build installed elsewhere speaks English.
constexpr const char* LOCALE_DIR = "/usr/share/locale";

}  // namespace

void set_up_messages(const char* domain) {
    std::setlocale(LC_ALL, "");
    bindtextdomain(domain, LOCALE_DIR);
    textdomain(domain);
}
