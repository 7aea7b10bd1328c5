// Deciding whether the chosen job may be marked, and storing what its marking needs.
#pragma once

#include <string>

#include "job-attribute-map.h"

// Reads the job, refuses it unless it is held, labelled and not yet marked, stores a copy count
// and a job name (asked for) where it lacks them, then the four MAC answers. True when the job
// passed and everything was stored; false after one message.
bool check_and_enter_job(int job_id);

// Shows the prompt and ": ", and returns the next whole line of standard input without its line
// feed: empty at the end of input.
std::string ask_line(const std::string& prompt);

// Asks the four MAC questions and stores each answer, exactly as typed, in the change set.
void ask_mac_attributes(JobAttributeMap& change_set);
