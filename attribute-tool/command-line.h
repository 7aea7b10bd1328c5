// Reading vesker's command line: options, job id and attribute arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run-settings.h"

// Argument kinds, a bit set: some argument is a standard attribute, some is a "mac-" one.
constexpr int ARGS_PLAIN = 1;
constexpr int ARGS_MAC = 2;

// Fills run_settings from the options and the job id, and returns the attribute arguments in
// command-line order. Help, version and every usage error end the process here.
std::vector<std::string> parse_command_line(int argc, char** argv);

// Never returns. Status 0: the usage text on standard output; otherwise the hint to ask for it
// on standard error. Both name the program by the last component of its path.
[[noreturn]] void usage(int status, const char* program_path);

// Which kinds of attribute arguments there are: 0 for none.
int classify_arguments(const std::vector<std::string>& arguments);

// True when the argument names a "mac-" attribute; the same test chooses the arguments of
// Set-Job-MAC-Attributes.
bool has_prefix(const std::string& argument, const char* prefix);

// strtol in base 10 without any check, kept to its low 32 bits: " 42abc" gives 42, "abc" 0,
// and 4294967295 gives -1.
std::int32_t job_id_from_text(const char* text);
