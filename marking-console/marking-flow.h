// The steps of the marking run around the job check: the job id, the marking request and the
// wait for the jobs the marking derives.
#pragma once

#include <cups/ipp.h>

#include <chrono>
#include <optional>
#include <vector>

#include "connection.h"
#include "console-state.h"
#include "request-exchange.h"

// At most this many polls for derived jobs, each after a pause of one second, and never
// longer than DERIVED_JOB_WAIT in all.
constexpr int DERIVED_JOB_POLLS = 30;
constexpr std::chrono::milliseconds DERIVED_JOB_WAIT = std::chrono::seconds(60);

// The pause before each poll; tests give one that returns at once.
using PollPause = void (*)();
void pause_one_second();

// The console's message catalogue.
constexpr const char* CONSOLE_TEXT_DOMAIN = "quillan-bin";

// Opens the console's connection with the library's defaults; null after the one error line.
ConnectionHolder open_console_connection();

// Prompts for the job id and reads it: blanks and empty lines before it are passed over, and
// the rest of its line is discarded, so that what follows the number never becomes the answer
// to the next question. None, after one line on standard error, when the line does not begin
// with the digits of an id from 0 to 2147483647, or input ended before an id.
std::optional<int> ask_job_id();

// Announces and sends the marking request (Rode-Rir) for the job, settling a lost answer by
// asking the server (send_marking_request); false at once without a connection.
bool mark_job(const ConsoleContext& console, int job_id);

// One Get-Jobs poll: appends the id of every job whose integer mac-job-origin is the (positive)
// marked id and that the list does not hold yet. The request ends at the deadline, if any.
void collect_derived_jobs(const ConsoleContext& console, int job_id, std::vector<int>& derived_ids,
                          std::optional<RequestClock::time_point> deadline = std::nullopt);
// The walk of one poll over a Get-Jobs answer that succeeded.
void add_derived_jobs(ipp_t* answer, int job_id, std::vector<int>& derived_ids);

// Polls until two derived jobs are known, DERIVED_JOB_POLLS polls were made or the longest
// wait is over, pausing before each; the ids in the order they were first found.
std::vector<int> wait_for_derived_jobs(const ConsoleContext& console, int job_id,
                                       PollPause pause = pause_one_second,
                                       std::chrono::milliseconds longest_wait = DERIVED_JOB_WAIT);

// "Derived Jobs:", the wait, then the line of derived job ids.
void report_derived_jobs(const ConsoleContext& console, int job_id,
                         PollPause pause = pause_one_second);
