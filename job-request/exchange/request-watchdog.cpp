#include "request-watchdog.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace {

// As many requests at once as a process may make, each in a thread of its own.
constexpr int MAX_WATCHES = 64;

// One watch: the number its timer's signal carries (0 while free), the socket it shuts down at
// the deadline (-1: none) and whether it did. Lock-free atomics only: the handler reads them.
struct Watch {
    std::atomic<std::uintptr_t> number{0};
    std::atomic<int> fd{-1};
    std::atomic<int> fired{0};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free);

// Never freed, so that a signal that comes after its request ended finds the table still there.
Watch watches[MAX_WATCHES];
std::atomic<std::uintptr_t> last_number{0};

// The signal's action belongs to the watchdogs while any watch is held.
std::mutex action_mutex;
int watches_held = 0;
struct sigaction previous_action {};

// What a signal of the watchdog's number does: only a timer's signal whose value is the number
// of a watch now held shuts that watch's socket down. The value is compared, never followed.
void act_on(const siginfo_t& info) {
    if (info.si_code != SI_TIMER) {
        return;
    }
    auto number = reinterpret_cast<std::uintptr_t>(info.si_value.sival_ptr);
    if (number == 0) {
        return;
    }
    for (Watch& watch : watches) {
        if (watch.number.load() == number) {
            int fd = watch.fd.load();
            if (fd >= 0) {
                shutdown(fd, SHUT_RDWR);
                watch.fired = 1;
            }
            return;
        }
    }
}

void on_deadline(int, siginfo_t* info, void*) {
    int saved_errno = errno;
    act_on(*info);
    errno = saved_errno;
}

// Blocks the watchdog's signal in this thread while alive, so that a timer, its watch and the
// action change together.
class SignalBlocked {
  public:
    SignalBlocked() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, RequestWatchdog::signal_number());
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalBlocked(const SignalBlocked&) = delete;
    SignalBlocked& operator=(const SignalBlocked&) = delete;

  private:
    sigset_t previous_;
};

void hold_action() {
    std::lock_guard<std::mutex> lock(action_mutex);
    if (watches_held++ == 0) {
        struct sigaction action {};
        action.sa_sigaction = on_deadline;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(RequestWatchdog::signal_number(), &action, &previous_action);
    }
}

// With the signal blocked in this thread: the signals still queued for it (its own timer's, or
// queued to the process) are taken and acted on here, and never reach the previous action.
void release_action() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, RequestWatchdog::signal_number());
    timespec no_wait{};
    siginfo_t info;
    while (sigtimedwait(&set, &info, &no_wait) > 0) {
        act_on(info);
    }
    std::lock_guard<std::mutex> lock(action_mutex);
    if (--watches_held == 0) {
        sigaction(RequestWatchdog::signal_number(), &previous_action, nullptr);
    }
}

}  // namespace

int RequestWatchdog::signal_number() {
    // Near the top of the real-time range, where applications rarely look; the previous action
    // comes back in any case.
    return SIGRTMAX - 2;
}

RequestWatchdog::~RequestWatchdog() {
    stop();
}

bool RequestWatchdog::start() {
    stop();
    SignalBlocked blocked;
    std::uintptr_t number = ++last_number;
    for (int index = 0; index < MAX_WATCHES; ++index) {
        std::uintptr_t free = 0;
        if (watches[index].number.compare_exchange_strong(free, number)) {
            watch_ = index;
            break;
        }
    }
    if (watch_ < 0) {
        errno = EAGAIN;
        return false;
    }
    hold_action();
    // To the thread that makes the request: the handler then never runs beside the code that
    // changes the watched socket.
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event._sigev_un._tid = gettid();
    event.sigev_signo = signal_number();
    event.sigev_value.sival_ptr = reinterpret_cast<void*>(number);
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
        int error = errno;
        watches[watch_].number = 0;
        watch_ = -1;
        release_action();
        errno = error;
        return false;
    }
    fired_ = false;
    return true;
}

void RequestWatchdog::arm(std::chrono::steady_clock::time_point deadline, int fd) {
    if (watch_ < 0) {
        return;
    }
    watches[watch_].fd = fd;
    // steady_clock is CLOCK_MONOTONIC: the deadline is set as it is, absolute.
    auto since_epoch = deadline.time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(seconds.count());
    due.it_value.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
    if (due.it_value.tv_sec == 0 && due.it_value.tv_nsec == 0) {
        due.it_value.tv_nsec = 1;  // zero would stop the timer
    }
    timer_settime(timer_, TIMER_ABSTIME, &due, nullptr);
}

void RequestWatchdog::disarm() {
    if (watch_ < 0) {
        return;
    }
    // A signal of the timer that comes after this finds no socket and does nothing.
    watches[watch_].fd = -1;
    itimerspec stopped{};
    timer_settime(timer_, 0, &stopped, nullptr);
}

void RequestWatchdog::stop() {
    if (watch_ < 0) {
        return;
    }
    SignalBlocked blocked;
    timer_delete(timer_);
    Watch& watch = watches[watch_];
    watch.fd = -1;
    release_action();
    fired_ = fired_ || watch.fired != 0;
    watch.fired = 0;
    watch.number = 0;
    watch_ = -1;
}

bool RequestWatchdog::fired() const {
    return fired_ || (watch_ >= 0 && watches[watch_].fired != 0);
}
