// run-meter: one run of a command, measured the way the benchmark tables count it.
//
//   run-meter [--stdin FILE] [--stdout FILE] COMMAND [ARGUMENT]...
//
// Prints one line: wall milliseconds from the start to the end of the command, its own CPU
// milliseconds (user + system, with microsecond resolution), its peak resident KiB, and its
// exit status. Standard input and output default to /dev/null, so that a console program ends
// at its first question and the terminal costs nothing. Status 1 when it could not be run.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

double now_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double to_ms(const timeval& time) {
    return time.tv_sec * 1e3 + time.tv_usec / 1e3;
}

bool redirect(const char* path, int target, int flags) {
    int fd = open(path, flags, 0644);
    if (fd < 0 || dup2(fd, target) < 0) {
        return false;
    }
    close(fd);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* input = "/dev/null";
    const char* output = "/dev/null";
    int first = 1;
    while (first + 1 < argc && argv[first][0] == '-' && argv[first][1] == '-') {
        if (std::strcmp(argv[first], "--stdin") == 0) {
            input = argv[first + 1];
        } else if (std::strcmp(argv[first], "--stdout") == 0) {
            output = argv[first + 1];
        } else {
            break;
        }
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: run-meter [--stdin FILE] [--stdout FILE] COMMAND [ARG]...\n");
        return 1;
    }
    double started = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        if (!redirect(input, STDIN_FILENO, O_RDONLY) ||
            !redirect(output, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC)) {
            std::fprintf(stderr, "run-meter: cannot redirect: %s\n", std::strerror(errno));
            _exit(127);
        }
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "run-meter: cannot start %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }
    if (pid < 0) {
        std::perror("run-meter");
        return 1;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("run-meter");
        return 1;
    }
    double wall = now_ms() - started;
    int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (exit_status == 127) {
        return 1;
    }
    std::printf("%.2f %.2f %ld %d\n", wall, to_ms(usage.ru_utime) + to_ms(usage.ru_stime),
                usage.ru_maxrss, exit_status);
    return 0;
}
