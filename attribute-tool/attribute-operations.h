// vesker's requests for the job of the run (job_id): query, set, mark and the wait after it.
// Each but the wait sends at most one request; each prints its own failure, leaves the
// connection open and returns 0 or -1.
#pragma once

#include <cups/cups.h>

#include <cstdint>
#include <string>
#include <vector>

#include "connection.h"
#include "derived-jobs.h"
#include "marking-record.h"

// Prints "name=value" for every job attribute the server sends that has a text, in the
// server's order; with names, only the attributes so named.
int query_attributes(ServerConnection* connection, std::int32_t job_id,
                     const std::vector<std::string>& names);
// The walk of the query over an answer that succeeded: the name=value lines it prints.
void print_job_attributes(ipp_t* answer, const std::vector<std::string>& names);

// Stores the name=value pairs of the arguments with one request of the operation. With a
// prefix, only the arguments that begin with it are used, each with all the pairs it holds.
int set_attributes(ServerConnection* connection, std::int32_t job_id, ipp_op_t operation,
                   const std::vector<std::string>& arguments, const char* prefix);

// The name vesker's marking records carry in the system log.
constexpr const char* VESKER_PROGRAM = "vesker";

// Asks the server to mark the job (Rode-Rir), on record in the system log with what the run
// knows of the job.
int send_mark(ServerConnection* connection, std::int32_t job_id, MarkingRecord record);

// What the record of a marking can tell from the arguments the run stored by the vendor
// operation (those that begin with "mac-"): the inventory number and the workplace among them.
MarkingRecord record_of_stored_arguments(const std::vector<std::string>& arguments);

// After a successful mark: waits for the job's derived jobs as the console does (the polls of
// wait_for_derived_jobs) and prints "derived-job-id=N" for each, in the order they were first
// listed. 0 when two (or more) were found; otherwise -1 after one line on standard error, the
// lines of the jobs found still printed. Each poll that fails has its own line as well, the
// words of the tool's other request errors.
int wait_for_derived_job_ids(ServerConnection* connection, std::int32_t job_id,
                             PollPause pause = pause_one_second,
                             std::chrono::milliseconds longest_wait = DERIVED_JOB_WAIT);
