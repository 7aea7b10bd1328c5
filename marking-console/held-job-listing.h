// The table of jobs that wait for marking, shown before the operator chooses one.
#pragma once

// One Get-Jobs request; prints the held, labelled, unmarked jobs as a table on standard output,
// or "no entries", or the library's error text on standard error. Informs only: nothing it
// finds changes the rest of the run.
void list_held_jobs();
