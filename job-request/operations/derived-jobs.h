// The wait for the jobs the server derives from a marked one, which both clients make after a
// marking request: Get-Jobs polls, a second apart, until two derived jobs are known.
#pragma once

#include <cups/ipp.h>

#include <chrono>
#include <optional>
#include <vector>

#include "connection.h"
#include "job-list-query.h"
#include "request-exchange.h"

// At most this many polls for derived jobs, each after a pause of one second, and never
// longer than DERIVED_JOB_WAIT in all.
constexpr int DERIVED_JOB_POLLS = 30;
constexpr std::chrono::milliseconds DERIVED_JOB_WAIT = std::chrono::seconds(60);

// The pause before each poll; tests give one that returns at once.
using PollPause = void (*)();
void pause_one_second();

// One Get-Jobs poll: appends the id of every job whose integer mac-job-origin is the (positive)
// marked id and that the list does not hold yet. A poll that fails leaves the list as it was,
// after the failure was reported (each program says it in its own words); without a
// connection nothing is sent. The request ends at the deadline, if any.
void collect_derived_jobs(ServerConnection* connection, int job_id, std::vector<int>& derived_ids,
                          std::optional<RequestClock::time_point> deadline = std::nullopt,
                          FailureReport report = print_failure_text);
// The walk of one poll over a Get-Jobs answer that succeeded.
void add_derived_jobs(ipp_t* answer, int job_id, std::vector<int>& derived_ids);

// Polls until two derived jobs are known, DERIVED_JOB_POLLS polls were made or the longest
// wait is over, pausing before each; the ids in the order they were first found.
std::vector<int> wait_for_derived_jobs(ServerConnection* connection, int job_id,
                                       PollPause pause = pause_one_second,
                                       std::chrono::milliseconds longest_wait = DERIVED_JOB_WAIT,
                                       FailureReport report = print_failure_text);
