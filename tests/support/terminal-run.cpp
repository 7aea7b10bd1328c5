// A program on a pseudo-terminal, with the lines a person would type at its password prompt.
#include "terminal-run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

// The process's environment, read by environment_with to build the program's environment from the
// test's own.
extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Copies every entry of the test's environment whose name (the text before the first '=') is not
// in overrides, then adds each override that has a value in the map's name order. A std::nullopt
// override thus only removes the variable: with {"HOME": nullopt}, no HOME appears at all.
std::vector<std::string> environment_with(
    const std::map<std::string, std::optional<std::string>>& overrides) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        if (overrides.count(text.substr(0, text.find('='))) == 0) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        if (value) {
            result.push_back(name + "=" + *value);
        }
    }
    return result;
}

// The pointers point into texts, so texts must outlive them and must not be resized; the null at
// the end is what execve needs to find where argv and envp stop.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Overlapping matches count, since each search restarts one character after the last hit: "aaa"
// holds "aa" twice.
size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A program killed by SIGKILL (9) gives 128 + 9 = 137, as a shell reports it.
int exit_status(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : -1;
}

}  // namespace

TerminalRun run_on_terminal(const std::vector<std::string>& argv, const std::string& stdin_text,
                            const std::map<std::string, std::optional<std::string>>& env,
                            const std::string& prompt, const std::vector<std::string>& typed_lines,
                            int timeout_seconds) {
    // A write to a program that has closed its end then fails with EPIPE instead of ending the
    // test process; this stays in effect after the call.
    signal(SIGPIPE, SIG_IGN);
    TerminalRun run;
    // O_NOCTTY keeps the terminal from becoming the test process's own, and O_CLOEXEC keeps the
    // program from inheriting the test's side.
    int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    int in[2], out[2], err[2];
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0 ||
        pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a terminal or pipes: " << std::strerror(errno);
        return run;
    }
    std::string terminal_name = ptsname(terminal);
    // Everything the child needs is built before fork, so between fork and execve the child does
    // not allocate.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = environment_with(env);
    std::vector<char*> argument_pointers = pointers_to(arguments);
    std::vector<char*> environment_pointers = pointers_to(environment);

    pid_t pid = fork();
    if (pid == 0) {
        // An ignored SIGPIPE survives execve, so the program gets the default back.
        signal(SIGPIPE, SIG_DFL);
        // A new session, whose first terminal opened becomes its controlling terminal.
        setsid();
        int own_terminal = open(terminal_name.c_str(), O_RDWR);
        ioctl(own_terminal, TIOCSCTTY, 0);
        // dup2 clears O_CLOEXEC on the new descriptors, so only these three survive execve, while
        // the pipe ends they copy close then.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // execve does not search PATH, so argv[0] must be a path; when it fails the child ends
        // with 127.
        execve(argument_pointers[0], argument_pointers.data(), environment_pointers.data());
        _exit(127);
    }
    // The child's ends are closed here so that the reads below see end of file once the program
    // closes its outputs.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (write(in[1], stdin_text.data(), stdin_text.size()) < 0) {
        ADD_FAILURE() << "cannot feed the program: " << std::strerror(errno);
    }
    // Closing the input gives the program end of file after stdin_text.
    close(in[1]);

    // The prompt goes to standard output after the terminal has been set up for the answer,
    // so a line typed once it shows is read by that prompt.
    size_t typed = 0;
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    // Only standard output and error count: the loop ends when both have reached end of file or
    // the deadline passes.
    int open_streams = 2;
    while (open_streams > 0 && Clock::now() < deadline) {
        pollfd polled[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {terminal, POLLIN, 0}};
        // The 100 ms wait bounds how late the deadline is noticed.
        if (poll(polled, 3, 100) < 0 && errno != EINTR) {
            break;
        }
        char buffer[4096];
        for (int i = 0; i < 3; ++i) {
            if (polled[i].revents == 0 || polled[i].fd < 0) {
                continue;
            }
            // The terminal is read even though its echo is thrown away, so that what the program
            // writes there does not pile up.
            ssize_t count = read(polled[i].fd, buffer, sizeof buffer);
            if (i == 2) {
                continue;  // what the terminal echoes is not looked at
            }
            if (count <= 0) {
                close(polled[i].fd);
                (i == 0 ? out[0] : err[0]) = -1;
                --open_streams;
                continue;
            }
            (i == 0 ? run.result.out : run.result.err).append(buffer, count);
        }
        // The prompts are counted anew over all output so far, and typed holds how many lines went
        // out. With two prompts seen and typed at 1, typed_lines[1] is typed next, and nothing
        // more until a third prompt shows.
        run.prompts = static_cast<int>(count_of(run.result.out, prompt));
        while (typed < static_cast<size_t>(run.prompts) && typed < typed_lines.size()) {
            std::string line = typed_lines[typed++] + "\n";
            if (write(terminal, line.data(), line.size()) < 0) {
                ADD_FAILURE() << "cannot type on the terminal: " << std::strerror(errno);
            }
        }
    }
    if (out[0] >= 0) {
        close(out[0]);
    }
    if (err[0] >= 0) {
        close(err[0]);
    }
    int wait_status = 0;
    // Only a run cut off by the deadline is killed; otherwise the program has closed both outputs
    // and is waited for.
    if (Clock::now() >= deadline) {
        kill(pid, SIGKILL);
    }
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    close(terminal);
    run.result.status = exit_status(wait_status);
    return run;
}

}  // namespace testing_support
