// The last resort of a request's deadline: a timer of its own that shuts the connection's socket
// down.
#pragma once

#include <signal.h>
#include <time.h>

#include <chrono>

// While armed, a POSIX timer of the request's own is due at the deadline and shuts the watched
// socket down, so that whatever read or write the library is blocked in ends at once.
//
// Why a timer and not a thread: the first thread a process starts puts the C library into its
// multi-threaded mode for good (every later malloc, free and library mutex pays for locking),
// which cost the listing a fifth more CPU. The timer is the request's own (timer_create), not
// the caller's ITIMER_REAL or SIGALRM, and signals the thread that started the request with a
// real-time signal (signal_number()).
//
// Every request has a watch of its own, also when several threads of a program make requests
// at once: a request whose watch or timer cannot be had is not started (start() is false), so
// no request ever runs without its deadline's last resort. The watches live in a process-wide
// table that is never freed; the signal carries the number of one watch, and the handler acts
// only when that number is the one a watch now armed holds: it compares before it touches
// anything, so a signal queued by another process with any value, or one that outlived its
// watch, does nothing. The handler saves errno and does nothing but shutdown(2), which is
// async-signal-safe. The signal's action is installed while any watch is held and its previous
// action put back when the last is returned, after the signals still queued for it are taken.
class RequestWatchdog {
  public:
    RequestWatchdog() = default;
    ~RequestWatchdog();
    RequestWatchdog(const RequestWatchdog&) = delete;
    RequestWatchdog& operator=(const RequestWatchdog&) = delete;

    // The real-time signal every watchdog's timer sends.
    static int signal_number();

    // Takes a watch and its timer for one request, due to the calling thread. False when there
    // is none to be had (errno says why): the request is then not to be started.
    bool start();
    // Watches the socket fd until the deadline; the timer is set again, so it may be called for
    // each new socket of the request.
    void arm(std::chrono::steady_clock::time_point deadline, int fd);
    // Stops watching the socket (it may change, or someone is typing a password): the timer
    // stays the request's.
    void disarm();
    // Returns the watch and deletes the timer; start() may take one again.
    void stop();
    // True once the deadline came while a socket was watched and it was shut down.
    bool fired() const;

  private:
    int watch_ = -1;  // the index of the request's watch in the table; -1: none
    timer_t timer_{};
    bool fired_ = false;
};
