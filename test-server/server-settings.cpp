// The command line of the stand-in print server.
#include "server-settings.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "server-faults.h"

// The settings of the run. Each field keeps its default from the struct unless its option is
// given, and a repeated option overwrites the earlier value.
ServerSettings server_settings;

namespace {

// Printed to standard output for --help, and to standard error after any misuse.
const char kUsage[] =
    "Usage: test-print-server --fixture FILE [--port N] [--log FILE]\n"
    "                         [--derive-count N] [--derive-delay-ms MS] [--derive-interval-ms MS]\n"
    "                         [--fault OP=KIND[@N]]...\n"
    "KIND: status:CODE[:MESSAGE], close, close-idle, delay:MS, truncate, silent, headers,\n"
    "      trickle:MS, http:CODE, basic-auth:PASSWORD or garbage.\n";

// The ids run from 1 to 8, so none equals the '?' that getopt_long returns for an unknown option
// or a missing argument. That value falls to the default case.
enum OptionId {
    kFixture = 1,
    kPort,
    kLog,
    kDeriveCount,
    kDeriveDelay,
    kDeriveInterval,
    kFault,
    kHelp
};

// The all-zero entry ends the table. With a null flag, getopt_long returns the entry's id, and it
// also accepts an unambiguous prefix such as --fix.
const option kOptions[] = {
    {"fixture", required_argument, nullptr, kFixture},
    {"port", required_argument, nullptr, kPort},
    {"log", required_argument, nullptr, kLog},
    {"derive-count", required_argument, nullptr, kDeriveCount},
    {"derive-delay-ms", required_argument, nullptr, kDeriveDelay},
    {"derive-interval-ms", required_argument, nullptr, kDeriveInterval},
    {"fault", required_argument, nullptr, kFault},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

// A whole decimal number within [low, high], or false.
bool read_number(const char* text, long low, long high, int& value) {
    char* end = nullptr;
    // strtol sets errno only on overflow, so it is cleared first to tell overflow from a prior
    // error.
    errno = 0;
    long number = std::strtol(text, &end, 10);
    // An end equal to the start means there were no digits, as in "" or "x". Trailing text such as
    // "12x" is refused. strtol itself allows leading blanks and a sign, so " +5" passes. For
    // --port, "65536" exceeds the high of 65535 and is refused.
    if (errno != 0 || end == text || *end != '\0' || number < low || number > high) {
        return false;
    }
    // The narrowing is exact, since every high passed in is at most INT_MAX.
    value = static_cast<int>(number);
    return true;
}

bool read_number_option(const char* name, const char* text, long high, int& value) {
    // The low end is always 0, so a negative value such as "-1" is refused with the message below.
    if (read_number(text, 0, high, value)) {
        return true;
    }
    std::fprintf(stderr, "test-print-server: --%s wants a number from 0 to %ld, not \"%s\".\n",
                 name, high, text);
    return false;
}

}  // namespace

CommandLineResult parse_command_line(int argc, char** argv) {
    // Silences getopt's own messages, so each misuse prints exactly one line from the default
    // case.
    opterr = 0;
    int id;
    while ((id = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
        bool good = true;
        switch (id) {
            case kFixture:
                server_settings.fixture_path = optarg;
                break;
            case kPort:
                good = read_number_option("port", optarg, 65535, server_settings.port);
                break;
            case kLog:
                server_settings.log_path = optarg;
                break;
            case kDeriveCount:
                good =
                    read_number_option("derive-count", optarg, 1000, server_settings.derive_count);
                break;
            case kDeriveDelay:
                good = read_number_option("derive-delay-ms", optarg, INT_MAX,
                                          server_settings.derive_delay_ms);
                break;
            case kDeriveInterval:
                good = read_number_option("derive-interval-ms", optarg, INT_MAX,
                                          server_settings.derive_interval_ms);
                break;
            case kFault:
                good = add_fault(optarg);
                break;
            case kHelp:
                std::fputs(kUsage, stdout);
                // Returns at once, so later options, bad ones included, are never read.
                return CommandLineResult::help;
            default:
                std::fprintf(stderr, "test-print-server: unknown or incomplete option \"%s\".\n",
                             argv[optind - 1]);
                good = false;
                break;
        }
        if (!good) {
            std::fputs(kUsage, stderr);
            return CommandLineResult::misuse;
        }
    }
    // GNU getopt_long moves free arguments behind the options, so a stray argument is caught here
    // wherever it stood.
    if (optind < argc) {
        std::fprintf(stderr, "test-print-server: unexpected argument \"%s\".\n", argv[optind]);
        std::fputs(kUsage, stderr);
        return CommandLineResult::misuse;
    }
    // Checked only after the loop, so --help works without a fixture.
    if (server_settings.fixture_path.empty()) {
        std::fputs("test-print-server: --fixture is required.\n", stderr);
        std::fputs(kUsage, stderr);
        return CommandLineResult::misuse;
    }
    return CommandLineResult::run;
}
