#include "request-watchdog.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

// Read by the signal handler: only lock-free atomic types are safe there.
volatile sig_atomic_t watched_fd = -1;
volatile sig_atomic_t timer_fired = 0;

struct sigaction previous_action;

// shutdown() is async-signal-safe. It ends a blocked recv() or poll() of the library with the
// end of the stream, and the request's own code then finds the flag and says why.
void on_alarm(int) {
    timer_fired = 1;
    int fd = watched_fd;
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
    }
}

void set_timer(long long microseconds) {
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(microseconds / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(microseconds % 1000000);
    setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

RequestWatchdog::RequestWatchdog() {
    timer_fired = 0;
    watched_fd = -1;
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    // Restarted system calls: the shut-down socket ends the library's wait by itself.
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, &previous_action);
}

RequestWatchdog::~RequestWatchdog() {
    disarm();
    sigaction(SIGALRM, &previous_action, nullptr);
}

void RequestWatchdog::arm(std::chrono::steady_clock::time_point deadline, int fd) {
    disarm();
    watched_fd = fd;
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // A zero timer would be no timer at all: a deadline already passed fires at once.
    set_timer(left > 0 ? left : 1);
}

void RequestWatchdog::disarm() {
    set_timer(0);
    watched_fd = -1;
}

bool RequestWatchdog::fired() const {
    return timer_fired != 0;
}
