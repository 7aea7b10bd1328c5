#include "display-check.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Kept apart from the Qt code: Xlib's headers define macros (Bool, Status, None) that clash
// with Qt's names.
#include <X11/Xlib.h>

namespace {

// Shared by the caller and the thread that opens the display; whichever of them is left last
// frees it, so a thread that outlives the deadline never writes into freed memory.
struct Attempt {
    std::mutex lock;
    std::condition_variable finished;
    std::optional<bool> reachable;
};

}  // namespace

bool display_reachable(const char* name, std::chrono::seconds deadline) {
    auto attempt = std::make_shared<Attempt>();
    // XOpenDisplay has no timeout of its own: it connects and then waits in poll() without
    // one for the server's greeting. A thread gives the wait a bound.
    std::optional<std::string> display_name;
    if (name != nullptr) {
        display_name = name;
    }
    std::thread opener([attempt, display_name] {
        Display* display = XOpenDisplay(display_name ? display_name->c_str() : nullptr);
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        const std::lock_guard<std::mutex> held(attempt->lock);
        attempt->reachable = display != nullptr;
        attempt->finished.notify_one();
    });
    std::unique_lock<std::mutex> held(attempt->lock);
    if (!attempt->finished.wait_for(held, deadline,
                                    [&] { return attempt->reachable.has_value(); })) {
        opener.detach();
        return false;
    }
    held.unlock();
    opener.join();
    return *attempt->reachable;
}
