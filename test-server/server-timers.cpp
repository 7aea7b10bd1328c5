// The timer queue: actions ordered by the time they are due.
#include "server-timers.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>

#include "server-jobs.h"
#include "server-settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Actions due at the same time keep the order they were added in.
std::multimap<Clock::time_point, std::function<void()>> timers;

}  // namespace

void add_timer(int delay_ms, std::function<void()> action) {
    timers.emplace(Clock::now() + std::chrono::milliseconds(delay_ms), std::move(action));
}

int milliseconds_to_next_timer() {
    if (timers.empty()) {
        return -1;
    }
    auto left = timers.begin()->first - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    // Rounded up, so that poll does not wake just before the action is due.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void run_due_timers() {
    while (!timers.empty() && timers.begin()->first <= Clock::now()) {
        std::function<void()> action = std::move(timers.begin()->second);
        timers.erase(timers.begin());
        action();
    }
}

void schedule_derived_jobs(int marked_job_id) {
    for (int i = 0; i < server_settings.derive_count; ++i) {
        long long delay = server_settings.derive_delay_ms +
                          static_cast<long long>(i) * server_settings.derive_interval_ms;
        add_timer(static_cast<int>(std::min<long long>(delay, INT_MAX)),
                  [marked_job_id] { add_derived_job(marked_job_id); });
    }
}
