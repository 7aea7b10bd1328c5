/*
 * Starts a test's program in a forked child with standard input on /dev/null and standard output
 * and error on pipes, optionally inside a private mount namespace with folders bound in place. It
 * then collects both outputs and the exit status. The constructor builds the argument and
 * environment arrays before fork, so the child makes only system calls until exec. finish drains
 * both pipes with poll under a deadline, kills the program on timeout and reaps it, while the
 * destructor kills and reaps one never finished.
 */
#include "child-process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace kesso_testing {

namespace {

// Drops each inherited variable whose name is a key of changes, then appends each change that has
// a value, so a nullopt only removes. Example: PATH=/bin with {"PATH": "/usr/bin"} gives
// PATH=/usr/bin.
std::vector<std::string> environment_with(const EnvironmentChanges& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (changes.count(text.substr(0, text.find('='))) == 0) {
            result.push_back(text);
        }
    }
    for (auto const& [name, value] : changes) {
        if (value) {
            result.push_back(name + "=" + *value);
        }
    }
    return result;
}

// The pointers point into the strings' own buffers and end with the null that execve needs, so
// texts must outlive the result unchanged.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

// Before exec, in the child: only system calls, and a message on the child's standard error.
bool enter_private_mounts(const std::vector<FolderInPlaceOf>& folders) {
    // Builds the message from write calls alone, stops at the first failed write, and returns
    // false so that callers can return it directly.
    auto fail = [](const char* what, const std::string& path) {
        const char* reason = strerrordesc_np(errno);
        for (const char* part : {"child-process: ", what, " ", path.c_str(), ": ", reason, "\n"}) {
            if (write(STDERR_FILENO, part, strlen(part)) < 0) {
                break;
            }
        }
        return false;
    };
    if (folders.empty()) {
        return true;
    }
    // Private all the way down, so that the binding below never shows through to the
    // machine's namespace, whatever propagation its mounts have.
    if (unshare(CLONE_NEWNS) != 0) {
        return fail("unshare", "CLONE_NEWNS");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return fail("make private", "/");
    }
    for (const FolderInPlaceOf& folder : folders) {
        if (mount(folder.from.c_str(), folder.onto.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return fail("bind over", folder.onto);
        }
    }
    return true;
}

// Exit code as it is, otherwise 128 plus the signal number: SIGKILL (9) gives 137.
int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    return 128 + WTERMSIG(wait_status);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const EnvironmentChanges& env,
                           const std::vector<FolderInPlaceOf>& folders) {
    // Everything the child needs is built before fork: after it, only async-signal-safe calls.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = environment_with(env);
    std::vector<char*> argument_pointers = pointers_to(arguments);
    std::vector<char*> environment_pointers = pointers_to(environment);

    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC closes the read ends and the original write ends at exec, so the program keeps
    // only the copies on descriptors 1 and 2.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        std::abort();
    }
    // Taken before fork: if the parent dies before prctl takes effect, getppid no longer matches
    // and the child exits at once.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // No program of a test outlives it, even when the test itself is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        // The descriptor itself closes at exec, while its copy on descriptor 0 stays open.
        const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(null_fd, STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        if (!enter_private_mounts(folders)) {
            _exit(127);
        }
        // First argv[0] as a path, then a PATH search; 127 when both fail.
        execve(argument_pointers[0], argument_pointers.data(), environment_pointers.data());
        execvpe(argument_pointers[0], argument_pointers.data(), environment_pointers.data());
        _exit(127);
    }
    // Without these closes, read would never see end of file while the parent holds a write end.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) {
        close(out_fd_);
    }
    if (err_fd_ >= 0) {
        close(err_fd_);
    }
}

ProgramResult ChildProcess::finish(int timeout_seconds) {
    ProgramResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    bool killed = false;
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // On the first expiry the program is killed and 30 more seconds are given; on the second,
        // the loop ends with what was read so far.
        if (left.count() <= 0) {
            if (killed) {
                break;  // a process the program started keeps the pipes open
            }
            // The pipes close once the killed program is gone; on a busy machine that can
            // take a while, so the wait for it is generous too.
            kill(pid_, SIGKILL);
            killed = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            left = std::chrono::seconds(30);
        }
        // A closed pipe stays in its slot as -1, which poll ignores, so index i still matches own
        // and into.
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        int* own[2] = {&out_fd_, &err_fd_};
        std::string* into[2] = {&result.out, &result.err};
        for (int i = 0; i < 2; ++i) {
            if (*own[i] < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(*own[i], buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(*own[i]);
                *own[i] = -1;
            }
        }
    }
    int wait_status = 0;
    // status stays -1 if waitpid fails; pid_ is set to -1 so that the destructor does not kill
    // again.
    if (waitpid(pid_, &wait_status, 0) == pid_) {
        result.status = status_of(wait_status);
    }
    pid_ = -1;
    return result;
}

ProgramResult run_program(const std::vector<std::string>& argv, const EnvironmentChanges& env,
                          int timeout_seconds) {
    ChildProcess child(argv, env);
    return child.finish(timeout_seconds);
}

}  // namespace kesso_testing
