#include "command-line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "attribute-text.h"
#include "messages.h"
#include "program-usage.h"
#include "vocabulary.h"

namespace {

// The code of --version stays clear of every option character.
constexpr int VERSION_CODE = -2;

// Each long option hands its code back to the parsing loop (no flag variables).
const option LONG_OPTIONS[] = {
    {"host", required_argument, nullptr, 'H'},
    {"mark", no_argument, nullptr, 'm'},
    {"wait", no_argument, nullptr, 'w'},
    {"ssl", no_argument, nullptr, 'E'},
    {"set", no_argument, nullptr, 's'},
    {"user", required_argument, nullptr, 'u'},
    {"query", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"job", required_argument, nullptr, 'j'},
    {"version", no_argument, nullptr, VERSION_CODE},
    {nullptr, 0, nullptr, 0},
};

void refuse_job_id(const char* text, CommandLine& command_line) {
    command_line.outcome = CommandLineOutcome::usage_error;
    command_line.usage_problem = UsageProblem::bad_job_id;
    command_line.bad_job_id = text;
}

// Applies the options to the command line's settings; stops at the first option that decides the
// run (help, version, a usage error). Returns the index of the first free argument once
// getopt_long has moved the free arguments behind the options.
int read_options(int argc, char** argv, CommandLine& command_line) {
    RunSettings& settings = command_line.settings;
    int code;
    while ((code = getopt_long(argc, argv, "mwj:Eu:H:sqhv", LONG_OPTIONS, nullptr)) != -1) {
        switch (code) {
            case 'H':
                settings.connection.server_name = optarg;
                break;
            case 'm':
                settings.mark = true;
                break;
            case 'w':
                settings.wait = true;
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
                    refuse_job_id(optarg, command_line);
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

int print_usage(int status, const char* program_path) {
    if (status == 0) {
        print_program_usage(stdout,
                            // TRANSLATORS: %s is the program's name. Keep the option names and
                            // the tabs: the descriptions line up at the tab stops.
                            _("Usage: %s [OPTION]... [attributes...]\n"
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
                            program_path, "vesker");
        // Apart from the text above, which stays as it always was: scripts and translations
        // know it line by line.
        // TRANSLATORS: one more line of the usage text above: keep the option names and the
        // tabs.
        std::fputs(_("\t--wait, -w\twith -m, wait for the derived jobs\n"), stdout);
    } else {
        print_program_usage(stderr,
                            // TRANSLATORS: %s is the program's name.
                            _("Try `%s --help' for more information.\n"), program_path, "vesker");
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
    // Only a marking derives jobs: a wait without one would poll for jobs that never come.
    if (settings.wait && !settings.mark) {
        command_line.outcome = CommandLineOutcome::usage_error;
        command_line.usage_problem = UsageProblem::wait_without_mark;
        return command_line;
    }
    std::vector<std::string>& free_arguments = command_line.attribute_arguments;
    free_arguments.assign(argv + first_free, argv + argc);

    // Without -j the first free argument names the job; after -j it is an attribute argument
    // like the others, even when it is a number.
    if (settings.job_id == -1 && !free_arguments.empty()) {
        std::optional<std::int32_t> job_id = job_id_from_text(free_arguments.front().c_str());
        if (!job_id) {
            refuse_job_id(free_arguments.front().c_str(), command_line);
            return command_line;
        }
        settings.job_id = *job_id;
        free_arguments.erase(free_arguments.begin());
    }
    if (settings.job_id == -1) {
        command_line.outcome = CommandLineOutcome::usage_error;
        command_line.usage_problem = UsageProblem::no_job_id;
    }
    return command_line;
}

int print_usage_error(const CommandLine& command_line, const char* program_path) {
    switch (command_line.usage_problem) {
        case UsageProblem::bad_job_id:
            // The text is the caller's: masked, so that it stays one line and cannot drive the
            // terminal.
            // TRANSLATORS: %s is the text given as the job ID, as typed.
            std::fprintf(stderr, _("Invalid job ID '%s': digits only, at most 2147483647.\n"),
                         printable_text(command_line.bad_job_id.c_str()).c_str());
            break;
        case UsageProblem::no_job_id:
            std::fprintf(stderr, "%s\n", _("No job ID given."));
            break;
        case UsageProblem::wait_without_mark:
            std::fprintf(stderr, "%s\n",
                         // TRANSLATORS: --wait and --mark are option names; keep them as they are.
                         _("--wait needs --mark: only a marked job has derived jobs to wait for."));
            break;
        case UsageProblem::option:  // getopt_long has said what was wrong
            break;
    }
    return print_usage(1, program_path);
}
