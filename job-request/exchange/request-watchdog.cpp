#include "request-watchdog.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>

namespace {

// A real-time signal near the top of the range, where applications rarely look; its previous
// action is restored on disarm in any case.
int watchdog_signal() {
    return SIGRTMAX - 2;
}

// Only one watchdog may own the signal's action at a time.
std::atomic<bool> signal_taken{false};

void on_deadline(int, siginfo_t* info, void*) {
    int saved_errno = errno;
    if (info->si_code == SI_TIMER && info->si_value.sival_ptr != nullptr) {
        auto* watch = static_cast<RequestWatchdog::Watch*>(info->si_value.sival_ptr);
        watch->fired = 1;
        if (watch->fd >= 0) {
            shutdown(watch->fd, SHUT_RDWR);
        }
    }
    errno = saved_errno;
}

// Blocks the watchdog's signal while alive, so that the timer and the action change together.
class SignalBlocked {
  public:
    SignalBlocked() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, watchdog_signal());
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalBlocked(const SignalBlocked&) = delete;
    SignalBlocked& operator=(const SignalBlocked&) = delete;

  private:
    sigset_t previous_;
};

}  // namespace

RequestWatchdog::~RequestWatchdog() {
    disarm();
}

bool RequestWatchdog::arm(std::chrono::steady_clock::time_point deadline, int fd) {
    disarm();
    if (fd < 0 || signal_taken.exchange(true)) {
        return false;
    }
    SignalBlocked blocked;
    watch_.fd = fd;
    struct sigaction action {};
    action.sa_sigaction = on_deadline;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(watchdog_signal(), &action, &previous_);

    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = watchdog_signal();
    event.sigev_value.sival_ptr = &watch_;
    // steady_clock is CLOCK_MONOTONIC: the deadline is set as it is, absolute.
    auto since_epoch = deadline.time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(seconds.count());
    due.it_value.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
    if (due.it_value.tv_sec == 0 && due.it_value.tv_nsec == 0) {
        due.it_value.tv_nsec = 1;  // zero would be no timer at all
    }
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
        sigaction(watchdog_signal(), &previous_, nullptr);
        signal_taken = false;
        return false;
    }
    if (timer_settime(timer_, TIMER_ABSTIME, &due, nullptr) != 0) {
        timer_delete(timer_);
        sigaction(watchdog_signal(), &previous_, nullptr);
        signal_taken = false;
        return false;
    }
    armed_ = true;
    return true;
}

void RequestWatchdog::disarm() {
    if (!armed_) {
        return;
    }
    SignalBlocked blocked;
    timer_delete(timer_);
    // A signal the timer queued before it was deleted is taken here, while the watch it points
    // to still exists, and never delivered later.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, watchdog_signal());
    timespec no_wait{};
    siginfo_t info;
    while (sigtimedwait(&set, &info, &no_wait) > 0) {
        if (info.si_code == SI_TIMER && info.si_value.sival_ptr == &watch_) {
            watch_.fired = 1;
        }
    }
    sigaction(watchdog_signal(), &previous_, nullptr);
    watch_.fd = -1;
    armed_ = false;
    signal_taken = false;
}
