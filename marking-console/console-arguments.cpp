#include "console-arguments.h"

#include <libgen.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "messages.h"
#include "version.h"

namespace {

void print_usage(const char* program_path) {
    // POSIX basename may write into its argument.
    std::string path = program_path != nullptr ? program_path : "quillan-bin";
    // TRANSLATORS: %s is the name the program was started under; the option names stay.
    std::printf(_("Usage: %s [--help | --version]\n"
                  "Lists the held, labelled print jobs that wait for marking, asks which one to\n"
                  "mark, asks for its MAC details and marks it. The print server is the client\n"
                  "library's default (CUPS_SERVER, client.conf).\n"),
                basename(path.data()));
}

}  // namespace

bool print_help_or_version(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            print_usage(argv[0]);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            // The version line is for scripts, as vesker's: never translated.
            std::printf("%s\n", PROGRAM_VERSION);
            return true;
        }
    }
    return false;
}
