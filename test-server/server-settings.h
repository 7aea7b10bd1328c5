// What the command line of the stand-in print server sets, for the whole run.
#pragma once

#include <string>

struct ServerSettings {
    std::string fixture_path;
    std::string log_path;  // empty: no request log
    int port = 0;          // 0: the system chooses
    int derive_count = 2;
    int derive_delay_ms = 0;
    int derive_interval_ms = 0;
};

// The settings of this run, filled by parse_command_line.
extern ServerSettings server_settings;

enum class CommandLineResult { run, help, misuse };

// Reads the options into server_settings and the faults (server-faults.h); prints the usage
// for --help and one message for a misuse.
CommandLineResult parse_command_line(int argc, char** argv);
