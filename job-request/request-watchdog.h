// The last resort of a request's deadline: a timer that shuts the connection's socket down.
#pragma once

#include <chrono>

// While it lives, SIGALRM is due at the deadline and shuts the watched socket down, so that
// whatever read or write the library is blocked in ends at once. Only one exists at a time.
class RequestWatchdog {
  public:
    RequestWatchdog();
    ~RequestWatchdog();
    RequestWatchdog(const RequestWatchdog&) = delete;
    RequestWatchdog& operator=(const RequestWatchdog&) = delete;

    // (Re)starts the timer for the deadline, watching the socket fd (-1: none).
    void arm(std::chrono::steady_clock::time_point deadline, int fd);
    // Stops the timer; the socket is left alone.
    void disarm();
    // True once the timer has gone off.
    bool fired() const;
};
