// Timed work of the server loop: derived jobs, and answers held back by a delay fault.
#pragma once

#include <functional>

// Runs the action from the loop once delay_ms have passed.
void add_timer(int delay_ms, std::function<void()> action);

// Milliseconds until the next action is due (0 when one is already), or -1 without any.
int milliseconds_to_next_timer();

// Runs every action that is due, in the order of their times.
void run_due_timers();

// Schedules the derived jobs of a marked job: the first after the derive delay, each next
// one an interval later.
void schedule_derived_jobs(int marked_job_id);
