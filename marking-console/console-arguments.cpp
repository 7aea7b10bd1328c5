/*
 * Answers --help and --version before any run starts. The arguments are scanned from argv[1] in
 * order, and the first exact match of either prints its text on standard output and ends the scan;
 * anything else is passed over.
 */
#include "console-arguments.h"

#include <cstdio>
#include <cstring>

#include "messages.h"
#include "program-usage.h"

bool print_help_or_version(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Only an exact match counts, so "-h" or "--help=x" falls through as an ignored argument.
        if (std::strcmp(argv[i], "--help") == 0) {
            print_program_usage(stdout,
                                // TRANSLATORS: %s is the name the program was started under;
                                // the option names stay.
                                _("Usage: %s [--help | --version]\n"
                                  "Lists the held, labelled print jobs that wait for marking, "
                                  "asks which one to\n"
                                  "mark, asks for its MAC details and marks it. The print "
                                  "server is the client\n"
                                  "library's default (CUPS_SERVER, client.conf).\n"),
                                argv[0], "quillan-bin");
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            print_version_line();
            return true;
        }
    }
    return false;
}
