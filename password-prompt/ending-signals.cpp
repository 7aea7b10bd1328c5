#include "ending-signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>

#include "secret-keeping.h"

namespace {

constexpr int kNoAnswer = 255;
constexpr int kAnswered = 1;

int pipe_ends[2] = {-1, -1};
volatile sig_atomic_t ending_asked = 0;
volatile sig_atomic_t last_resort_status = kNoAnswer;

// The last resort is a POSIX timer rather than alarm() or a thread of its own. alarm()'s signal
// goes to the process, and the kernel may hand it to any thread, the toolkit's X event reader
// included, which would then wipe buffers while the main thread is still using them. A timer
// aimed at the main thread (SIGEV_THREAD_ID) interrupts the main thread itself, wherever it is
// blocked: the buffers it keeps in reach are then registered or not, never half freed. A
// watchdog thread would do the same with more code and one more thread beside Qt's.
timer_t last_resort_timer;
std::atomic<bool> last_resort_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from signal handlers");

// Only async-signal-safe calls here: timer_settime is one. Armed once: a stream of signals must
// not keep pushing the end away.
void arm_once() {
    if (!last_resort_armed.exchange(true)) {
        itimerspec in_one_second = {};
        in_one_second.it_value.tv_sec = 1;
        timer_settime(last_resort_timer, 0, &in_one_second, nullptr);
    }
}

// Only async-signal-safe calls here, and errno as the interrupted code left it. A full pipe
// already holds a wake-up, so a failed write loses nothing.
void note_signal(int number) {
    const int saved_errno = errno;
    ending_asked = 1;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t ignored = write(pipe_ends[1], &byte, 1);
    arm_once();
    errno = saved_errno;
}

void last_resort(int /*number*/) {
    end_now();
}

bool create_last_resort_timer() {
    sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
#ifdef sigev_notify_thread_id
    event.sigev_notify_thread_id = gettid();
#else
    // glibc before 2.37 does not name the field that SIGEV_THREAD_ID reads.
    event._sigev_un._tid = gettid();
#endif
    return timer_create(CLOCK_MONOTONIC, &event, &last_resort_timer) == 0;
}

bool install(int number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restarted, so that a signal never turns into a failed read or write elsewhere; the
    // event loop learns of it from the pipe, and a call that stays blocked is the last
    // resort's to end.
    action.sa_flags = SA_RESTART;
    return sigaction(number, &action, nullptr) == 0;
}

}  // namespace

bool catch_ending_signals() {
    if (pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_ends[0] = pipe_ends[1] = -1;
        return false;
    }
    // The timer and its handler first: the first ending signal may arm it at once.
    if (!create_last_resort_timer() || !install(SIGALRM, last_resort)) {
        return false;
    }
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        if (!install(number, note_signal)) {
            return false;
        }
    }
    return signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

int ending_signal_descriptor() {
    return pipe_ends[0];
}

void drain_ending_signals() {
    unsigned char bytes[64];
    while (read(pipe_ends[0], bytes, sizeof bytes) > 0) {
    }
}

bool asked_to_end() {
    return ending_asked != 0;
}

void arm_last_resort() {
    arm_once();
}

void note_answer_delivered() {
    last_resort_status = kAnswered;
}

void end_now() {
    wipe_secrets_in_reach();
    _exit(last_resort_status);
}

bool hang_up_when_caller_ends(pid_t caller) {
    // The kernel sends the signal when the thread that started kesso ends; for the callers
    // kesso is made for (a print backend, a script) that is the process.
    return prctl(PR_SET_PDEATHSIG, SIGHUP) == 0 && getppid() == caller;
}

bool caller_gone_before_start(pid_t parent) {
    const pid_t own_session = getsid(0);
    if (own_session == getpid()) {
        return false;
    }
    const pid_t parents_session = getsid(parent);
    if (parents_session == -1) {
        // Gone by now, which answers the question too; a system that will not say (EPERM)
        // leaves it open.
        return errno == ESRCH;
    }
    return parents_session != own_session;
}
