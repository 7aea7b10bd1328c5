// The help and version answers of both console programs: the program named by its own path,
// the version line for scripts.
#pragma once

#include <cstdio>
#include <string>

// The last component of the path the program was started by (POSIX basename), or the
// fallback when there is no path (argc 0).
std::string program_name(const char* program_path, const char* fallback);

// Prints a usage text whose one %s is the program's name, already translated by the caller
// (each program's catalogue holds its own texts), on the stream.
void print_program_usage(std::FILE* stream, const char* usage_format, const char* program_path,
                         const char* fallback);

// The version line on standard output, never translated: scripts compare it.
void print_version_line();
