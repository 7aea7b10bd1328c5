#include "ending-signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

int pipe_ends[2] = {-1, -1};

// Only async-signal-safe calls here, and errno as the interrupted code left it. A full pipe
// already holds a wake-up, so a failed write loses nothing.
void note_signal(int number) {
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t ignored = write(pipe_ends[1], &byte, 1);
    errno = saved_errno;
}

}  // namespace

bool catch_ending_signals() {
    if (pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_ends[0] = pipe_ends[1] = -1;
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // Restarted, so that a signal never turns into a failed read or write elsewhere; the
    // event loop learns of it from the pipe.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigaction(number, &action, nullptr) != 0) {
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

bool hang_up_when_caller_ends(pid_t caller) {
    // The kernel sends the signal when the thread that started kesso ends; for the callers
    // kesso is made for (a print backend, a script) that is the process.
    return prctl(PR_SET_PDEATHSIG, SIGHUP) == 0 && getppid() == caller;
}
