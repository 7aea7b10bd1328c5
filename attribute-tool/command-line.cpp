#include "command-line.h"

#include <getopt.h>
#include <libgen.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "version.h"
#include "vocabulary.h"

namespace {

// The code of --version stays clear of every option character.
constexpr int VERSION_CODE = -2;

// Each long option hands its code back to the parsing loop (no flag variables).
const option LONG_OPTIONS[] = {
    {"host", required_argument, nullptr, 'H'},
    {"mark", no_argument, nullptr, 'm'},
    {"ssl", no_argument, nullptr, 'E'},
    {"set", no_argument, nullptr, 's'},
    {"user", required_argument, nullptr, 'u'},
    {"query", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"job", required_argument, nullptr, 'j'},
    {"version", no_argument, nullptr, VERSION_CODE},
    {nullptr, 0, nullptr, 0},
};

// Applies the options to the command line's settings; stops at the first option that decides the
// run (help, version, a usage error). Returns the index of the first free argument once
// getopt_long has moved the free arguments behind the options.
int read_options(int argc, char** argv, CommandLine& command_line) {
    RunSettings& settings = command_line.settings;
    int code;
    while ((code = getopt_long(argc, argv, "mj:Eu:H:sqhv", LONG_OPTIONS, nullptr)) != -1) {
        switch (code) {
            case 'H':
                settings.connection.server_name = optarg;
                break;
            case 'm':
                settings.mark = true;
                break;
            case 'E':
                settings.connection.encryption_required = true;
                break;
            case 's':
                settings.mode = Mode::set;
                break;
            case 'u':
                settings.connection.user_name = optarg;
                break;
            case 'q':
                settings.mode = Mode::query;
                break;
            case 'h':
                command_line.outcome = CommandLineOutcome::help;
                return optind;
            case 'j': {
                std::optional<std::int32_t> job_id = job_id_from_text(optarg);
                if (!job_id) {
                    command_line.outcome = CommandLineOutcome::usage_error;
                    return optind;
                }
                settings.job_id = *job_id;
                break;
            }
            // The usage text offers -v as the short form of --version, so it is one.
            case 'v':
            case VERSION_CODE:
                command_line.outcome = CommandLineOutcome::version;
                return optind;
            default:  // '?': getopt_long has already said what was wrong
                command_line.outcome = CommandLineOutcome::usage_error;
                return optind;
        }
    }
    return optind;
}

}  // namespace

std::optional<std::int32_t> job_id_from_text(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    std::int32_t job_id = 0;
    for (const char* digit = text; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') {
            return std::nullopt;
        }
        int value = *digit - '0';
        if (job_id > (INT32_MAX - value) / 10) {
            return std::nullopt;
        }
        job_id = job_id * 10 + value;
    }
    return job_id;
}

int finish_standard_output(int status) {
    bool flush_failed = std::fflush(stdout) != 0;
    // A write that failed earlier left only the error flag; its errno is gone by now.
    int error = flush_failed ? errno : EIO;
    if (flush_failed || std::ferror(stdout)) {
        std::fprintf(stderr, _("Error writing to standard output: %s.\n"), std::strerror(error));
        return 1;
    }
    return status;
}

bool has_prefix(const std::string& argument, const char* prefix) {
    return std::strncmp(argument.c_str(), prefix, std::strlen(prefix)) == 0;
}

int classify_arguments(const std::vector<std::string>& arguments) {
    int kinds = 0;
    for (const std::string& argument : arguments) {
        kinds |= has_prefix(argument, MAC_PREFIX) ? ARGS_MAC : ARGS_PLAIN;
        if (kinds == (ARGS_PLAIN | ARGS_MAC)) {
            break;
        }
    }
    return kinds;
}

int print_version() {
    // The version line is for scripts: never translated.
    std::printf("%s\n", PROGRAM_VERSION);
    return 0;
}

int print_usage(int status, const char* program_path) {
    // POSIX basename may write into its argument.
    std::string path = program_path != nullptr ? program_path : "vesker";
    const char* name = basename(path.data());
    if (status == 0) {
        // TRANSLATORS: %s is the program's name. Keep the option names and the tabs: the
        // descriptions line up at the tab stops.
        std::printf(_("Usage: %s [OPTION]... [attributes...]\n"
                      "Where options are:\n"
                      "\t--host, -H\tserver\n"
                      "\t--mark, -m\tsend mark cmd\n"
                      "\t--ssl, -E\tuse SSL\n"
                      "\t--set, -s\tset attributes\n"
                      "\t--query, -q\tget attributes\n"
                      "\t--job, -j\tjob id\n"
                      "\t--version, -v\tprint version\n"
                      "Attributes are:\n"
                      "\tname[=value]\tfor set operation\n"
                      "Or:\n"
                      "\t[name]\t\tfor get operation\n"),
                    name);
    } else {
        // TRANSLATORS: %s is the program's name.
        std::fprintf(stderr, _("Try `%s --help' for more information.\n"), name);
    }
    return status;
}

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine command_line;
    int first_free = read_options(argc, argv, command_line);
    if (command_line.outcome != CommandLineOutcome::run) {
        return command_line;
    }
    RunSettings& settings = command_line.settings;
    std::vector<std::string>& free_arguments = command_line.attribute_arguments;
    free_arguments.assign(argv + first_free, argv + argc);

    // Without -j the first free argument names the job; after -j it is an attribute argument
    // like the others, even when it is a number.
    if (settings.job_id == -1 && !free_arguments.empty()) {
        std::optional<std::int32_t> job_id = job_id_from_text(free_arguments.front().c_str());
        if (!job_id) {
            command_line.outcome = CommandLineOutcome::usage_error;
            return command_line;
        }
        settings.job_id = *job_id;
        free_arguments.erase(free_arguments.begin());
    }
    if (settings.job_id == -1) {
        command_line.outcome = CommandLineOutcome::usage_error;
    }
    return command_line;
}
