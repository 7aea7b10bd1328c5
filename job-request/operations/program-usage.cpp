/*
 * Names the running program by the last component of its start path, or by a fallback, and prints
 * the usage and version lines.
 */
#include "program-usage.h"

#include <libgen.h>

#include "version.h"

std::string program_name(const char* program_path, const char* fallback) {
    if (program_path == nullptr) {
        return fallback;
    }
    // POSIX basename may write into its argument.
    std::string path = program_path;
    // The result is copied into the returned string before the local path it may point into is
    // destroyed.
    return basename(path.data());
}

void print_program_usage(std::FILE* stream, const char* usage_format, const char* program_path,
                         const char* fallback) {
    std::fprintf(stream, usage_format, program_name(program_path, fallback).c_str());
}

void print_version_line() {
    std::printf("%s\n", PROGRAM_VERSION);
}
