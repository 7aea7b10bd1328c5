// The steps of the marking run around the job check: the job id, the marking request and the
// wait for the jobs the marking derives.
#pragma once

#include <cups/ipp.h>

#include <chrono>
#include <optional>
#include <vector>

#include "connection.h"
#include "console-state.h"
#include "derived-jobs.h"
#include "marking-record.h"
#include "request-exchange.h"

// The console's message catalogue.
constexpr const char* CONSOLE_TEXT_DOMAIN = "quillan-bin";
// The name the console's marking records carry in the system log.
constexpr const char* CONSOLE_PROGRAM = "quillan-bin";

// Opens the console's connection with the library's defaults; null after the one error line.
ConnectionHolder open_console_connection();

// Prompts for the job id and reads it: lines of nothing but blanks before it are passed over,
// and its line holds the digits of an id from 0 to 2147483647 with nothing but blanks around
// them. None, after one line on standard error, for any other line (a trailing letter, a second
// number, a control character that arrived with it) or when input ended before an id.
std::optional<int> ask_job_id();

// Announces and sends the marking request (Rode-Rir) for the job, settling a lost answer by
// asking the server (send_marking_request), on record in the system log with what the job
// check learnt of the job; false at once without a connection.
bool mark_job(const ConsoleContext& console, int job_id, MarkingRecord record);

// The shared wait's steps (derived-jobs.h) on the console's connection.
void collect_derived_jobs(const ConsoleContext& console, int job_id, std::vector<int>& derived_ids,
                          std::optional<RequestClock::time_point> deadline = std::nullopt);
std::vector<int> wait_for_derived_jobs(const ConsoleContext& console, int job_id,
                                       PollPause pause = pause_one_second,
                                       std::chrono::milliseconds longest_wait = DERIVED_JOB_WAIT);

// "Derived Jobs:", the wait, then the line of derived job ids.
void report_derived_jobs(const ConsoleContext& console, int job_id,
                         PollPause pause = pause_one_second);
