// Running a program with a terminal of its own, for the client library's password prompt,
// which reads from the controlling terminal and never from standard input.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test-support.h"

namespace testing_support {

struct TerminalRun {
    RunResult result;
    int prompts = 0;  // how often the prompt was seen on standard output
};

// Runs the program in a session of its own whose controlling terminal is a pseudo-terminal:
// standard input is stdin_text (then closed), standard output and error are collected. Each time
// standard output shows prompt once more, the next of typed_lines is typed on the terminal,
// followed by a line end (nothing more when they are used up). Killed after timeout_seconds.
TerminalRun run_on_terminal(const std::vector<std::string>& argv, const std::string& stdin_text,
                            const std::map<std::string, std::optional<std::string>>& env,
                            const std::string& prompt, const std::vector<std::string>& typed_lines,
                            int timeout_seconds = 60);

}  // namespace testing_support
