// map-watcher: how long a program takes to put its window on the screen.
//
//   map-watcher [--input TEXT] PROGRAM [ARGUMENT]...
//
// Watches the root window of DISPLAY for the map of a new top-level window, starts the
// program, and prints, once that window is mapped, one line: the milliseconds from the start
// to the map, then the CPU milliseconds (user + system) and the peak resident KiB the program
// had used by then. The program is ended with SIGTERM at once (SIGKILL if it lingers). TEXT
// goes to its standard input, for programs that show their window only when asked to there.
// Status 1 when the program ended, or 20 s passed, before any window was mapped.
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int GIVE_UP_MS = 20000;
constexpr int LINGER_MS = 2000;

double now_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

pid_t start_program(char** argv, const char* input) {
    int feed[2] = {-1, -1};
    if (input != nullptr && pipe(feed) != 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (input != nullptr) {
            dup2(feed[0], STDIN_FILENO);
            close(feed[0]);
            close(feed[1]);
        }
        // What the program answers on standard output is no part of the measurement.
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, STDOUT_FILENO);
            close(null_fd);
        }
        execvp(argv[0], argv);
        std::fprintf(stderr, "map-watcher: cannot start %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    if (input != nullptr) {
        close(feed[0]);
        // The write end stays open until the program ends: some read their end of input as
        // the request to quit.
        if (write(feed[1], input, std::strlen(input)) < 0) {
            std::perror("map-watcher: input");
        }
    }
    return pid;
}

// Waits for the map of a window that the window manager would manage (no override-redirect
// menus or tooltips). False when the program ended first or the time ran out.
bool wait_for_map(Display* display, pid_t pid, double started) {
    int x_fd = ConnectionNumber(display);
    while (now_ms() - started < GIVE_UP_MS) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                return true;
            }
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return false;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(x_fd, &readable);
        timeval tick{0, 2000};
        select(x_fd + 1, &readable, nullptr, nullptr, &tick);
    }
    return false;
}

// Reads the child's CPU time and peak RSS from /proc while it still runs, so that its exit
// path is not counted. The scheduler's own account of each thread (nanoseconds on a CPU, user
// and system together) is summed, rather than the clock-tick counts, which are 10 ms coarse.
bool child_usage(pid_t pid, double& cpu_ms, long& peak_kib) {
    std::string base = "/proc/" + std::to_string(pid);
    DIR* tasks = opendir((base + "/task").c_str());
    if (tasks == nullptr) {
        return false;
    }
    unsigned long long on_cpu_ns = 0;
    while (dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        FILE* schedstat = std::fopen((base + "/task/" + task->d_name + "/schedstat").c_str(), "r");
        unsigned long long thread_ns = 0;
        if (schedstat != nullptr && std::fscanf(schedstat, "%llu", &thread_ns) == 1) {
            on_cpu_ns += thread_ns;
        }
        if (schedstat != nullptr) {
            std::fclose(schedstat);
        }
    }
    closedir(tasks);
    cpu_ms = on_cpu_ns / 1e6;
    char line[256];
    FILE* status = std::fopen((base + "/status").c_str(), "r");
    if (status == nullptr) {
        return false;
    }
    peak_kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &peak_kib) == 1) {
            break;
        }
    }
    std::fclose(status);
    return true;
}

void end_program(pid_t pid) {
    kill(pid, SIGTERM);
    double asked = now_ms();
    while (waitpid(pid, nullptr, WNOHANG) != pid) {
        if (now_ms() - asked > LINGER_MS) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        usleep(1000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const char* input = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--input") == 0) {
        input = argv[2];
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: map-watcher [--input TEXT] PROGRAM [ARGUMENT]...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "map-watcher: cannot open the display\n");
        return 2;
    }
    // Without a window manager every top-level window is a child of the root: its map is a
    // substructure event there.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    double started = now_ms();
    pid_t pid = start_program(argv + first, input);
    if (pid < 0) {
        std::perror("map-watcher");
        return 2;
    }
    bool mapped = wait_for_map(display, pid, started);
    double elapsed = now_ms() - started;
    double cpu_ms = 0;
    long peak_kib = 0;
    bool measured = mapped && child_usage(pid, cpu_ms, peak_kib);
    end_program(pid);
    XCloseDisplay(display);
    if (!measured) {
        std::fprintf(stderr, "map-watcher: %s mapped no window\n", argv[first]);
        return 1;
    }
    std::printf("%.1f %.1f %ld\n", elapsed, cpu_ms, peak_kib);
    return 0;
}
