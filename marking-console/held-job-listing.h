// The table of jobs that wait for marking, shown before the operator chooses one.
#pragma once

#include <cups/ipp.h>

#include "console-state.h"

// One Get-Jobs request; prints the held, labelled, unmarked jobs as a table on standard output,
// or "no entries", or the library's error text on standard error. Informs only: nothing it
// finds changes the rest of the run.
void list_held_jobs(const ConsoleContext& console);

// The table (or "no entries") for a whole Get-Jobs answer that succeeded: its attributes go,
// in order, through the same walk that list_held_jobs feeds straight from the connection, so
// that any answer can be fed to the walk apart from the request.
void print_held_jobs(ipp_t* answer);
