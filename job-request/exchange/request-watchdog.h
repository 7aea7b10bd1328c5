// The last resort of a request's deadline: a timer of its own that shuts the connection's socket
// down.
#pragma once

#include <signal.h>
#include <time.h>

#include <chrono>

// While armed, a POSIX timer of its own is due at the deadline and shuts the watched socket
// down, so that whatever read or write the library is blocked in ends at once.
//
// Why a timer and not a thread: the first thread a process starts puts the C library into its
// multi-threaded mode for good (every later malloc, free and library mutex pays for locking),
// which cost the listing a fifth more CPU. The timer is the process's own (timer_create), not
// the caller's ITIMER_REAL or SIGALRM, and signals with a real-time signal whose previous
// action is put back on disarm. The handler saves and restores errno and does nothing but
// shutdown(2), which is async-signal-safe; disarm deletes the timer and takes a signal already
// queued by it before the watch it points to is gone. Only one watchdog is armed at a time in a
// process (the action it installs is process-wide); each request has its own. The signal goes
// to the process: our programs have one thread, and a test's own threads block it.
class RequestWatchdog {
  public:
    RequestWatchdog() = default;
    ~RequestWatchdog();
    RequestWatchdog(const RequestWatchdog&) = delete;
    RequestWatchdog& operator=(const RequestWatchdog&) = delete;

    // (Re)starts the watch for the deadline over the socket fd (-1: none). False when the
    // timer could not be set (another watchdog is armed, or the system refused): the request
    // then has its other bounds only.
    bool arm(std::chrono::steady_clock::time_point deadline, int fd);
    // Ends the watch; the socket is left alone.
    void disarm();
    // True once the deadline came while armed and the socket was shut down.
    bool fired() const { return watch_.fired != 0; }

    // What the signal handler reaches through the timer's value.
    struct Watch {
        int fd = -1;
        volatile sig_atomic_t fired = 0;
    };

  private:
    Watch watch_;
    bool armed_ = false;
    timer_t timer_{};
    struct sigaction previous_ {};
};
