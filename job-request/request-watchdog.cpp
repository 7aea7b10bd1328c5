#include "request-watchdog.h"

#include <sys/socket.h>

RequestWatchdog::~RequestWatchdog() {
    disarm();
}

void RequestWatchdog::arm(std::chrono::steady_clock::time_point deadline, int fd) {
    disarm();
    if (fd < 0) {
        return;
    }
    disarmed_ = false;
    thread_ = std::thread(&RequestWatchdog::watch, this, deadline, fd);
}

void RequestWatchdog::disarm() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        disarmed_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

// shutdown() ends a blocked recv() or poll() of the library with the end of the stream, and the
// request's own code then finds fired() and says why. The socket stays open: only the library
// closes it, after disarm() has joined this thread.
void RequestWatchdog::watch(std::chrono::steady_clock::time_point deadline, int fd) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!wake_.wait_until(lock, deadline, [this] { return disarmed_; })) {
        fired_ = true;
        shutdown(fd, SHUT_RDWR);
    }
}
