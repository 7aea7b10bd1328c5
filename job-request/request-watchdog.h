// The last resort of a request's deadline: a thread that shuts the connection's socket down.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// While armed, a thread of its own waits for the deadline and then shuts the watched socket
// down, so that whatever read or write the library is blocked in ends at once. It needs no
// signal handler, no process-wide timer and no care for errno: it only sleeps on a condition
// variable and calls shutdown(2), and disarm() joins it, so it never touches a socket that is no
// longer the one it was given. Each request has its own.
class RequestWatchdog {
  public:
    RequestWatchdog() = default;
    ~RequestWatchdog();
    RequestWatchdog(const RequestWatchdog&) = delete;
    RequestWatchdog& operator=(const RequestWatchdog&) = delete;

    // (Re)starts the watch for the deadline over the socket fd (-1: none).
    void arm(std::chrono::steady_clock::time_point deadline, int fd);
    // Ends the watch and waits for its thread; the socket is left alone.
    void disarm();
    // True once the deadline came while armed and the socket was shut down.
    bool fired() const { return fired_; }

  private:
    void watch(std::chrono::steady_clock::time_point deadline, int fd);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};
