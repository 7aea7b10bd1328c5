// Reading vesker's command line: options, job id and attribute arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job-operations.h"
#include "run-settings.h"

// Argument kinds, a bit set: some argument is a standard attribute, some is a "mac-" one.
constexpr int ARGS_PLAIN = 1;
constexpr int ARGS_MAC = 2;

// What the command line asks for. Help, version and a usage error are decided by the first of
// them met; options before it have been applied, nothing after it is looked at.
enum class CommandLineOutcome { run, help, version, usage_error };

// What was wrong with a command line that is a usage error: getopt_long's own diagnostic has
// then been printed already; the others are said before the hint.
enum class UsageProblem { option, bad_job_id, no_job_id, wait_without_mark };

struct CommandLine {
    CommandLineOutcome outcome = CommandLineOutcome::run;
    RunSettings settings;
    std::vector<std::string> attribute_arguments;  // in command-line order, without the job id
    // After a usage error: what was wrong, and the text given as the job id when that was it.
    UsageProblem usage_problem = UsageProblem::option;
    std::string bad_job_id;
};

// Reads the options, the job id and the attribute arguments. Prints nothing of its own; on a
// usage error getopt_long may already have printed its diagnostic.
CommandLine parse_command_line(int argc, char** argv);

// After a usage error: what was wrong with the job id, in one line, when that was the fault,
// then the hint to ask for the usage text, both on standard error. Returns 1.
int print_usage_error(const CommandLine& command_line, const char* program_path);

// Status 0: the usage text on standard output; otherwise the hint to ask for it on standard
// error. Both name the program by the last component of its path. Returns the status.
int print_usage(int status, const char* program_path);

// The status to end with once standard output is flushed: status itself, or 1 after one line
// on standard error when some output could not be written (a full disk, a closed pipe). A
// script must not take lines that never arrived for an answer.
int finish_standard_output(int status);

// Which kinds of attribute arguments there are: 0 for none.
int classify_arguments(const std::vector<std::string>& arguments);

// True when the argument names a "mac-" attribute; the same test chooses the arguments of
// Set-Job-MAC-Attributes.
bool has_prefix(const std::string& argument, const char* prefix);
