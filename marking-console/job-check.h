// Deciding whether the chosen job may be marked, and storing what its marking needs.
#pragma once

#include <optional>
#include <string>

#include "console-state.h"
#include "job-attribute-map.h"
#include "marking-record.h"
#include "operator-input.h"

// Reads the job, refuses it unless it is held, labelled and not yet marked, stores a copy count
// and a job name (asked for) where it lacks them, then the four MAC answers. True when the job
// passed and everything was stored; false after one message, or at once without a connection.
// On success the record of the marking gets the job's label and the inventory number and
// workplace just stored.
bool check_and_enter_job(const ConsoleContext& console, int job_id, MarkingRecord& record);

// Shows the prompt and ": ", and reads the operator's next line (read_operator_line): the answer
// without its line end (a carriage return right before the line feed is part of the line end).
// A last line without a line feed is an answer too; none when input ended before the line had a
// character.
std::optional<OperatorLine> ask_line(const std::string& prompt);

// Asks the four MAC questions and stores each answer, exactly as typed, in the change set.
// False, after one message saying the job stays unmarked, when an answer cannot be had.
bool ask_mac_attributes(JobAttributeMap& change_set, int job_id);
