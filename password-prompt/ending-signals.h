// The ways a run is ended from outside the window: SIGTERM, SIGINT and SIGHUP, and the end of
// the process that started kesso. Each closes the dialog as Cancel does.
#pragma once

#include <sys/types.h>

// Catches SIGTERM, SIGINT and SIGHUP: the handler only writes the signal's number into a
// pipe, whose reading end ending_signal_descriptor() gives, for the event loop to watch.
// SIGPIPE is ignored, so that an answer written to a pipe nobody reads fails as a write
// instead of ending the process. False when the pipe or a handler could not be set up.
bool catch_ending_signals();

// The reading end of the pipe, non-blocking; -1 before catch_ending_signals succeeded.
int ending_signal_descriptor();

// Reads away whatever the handler wrote, so that the descriptor is quiet again.
void drain_ending_signals();

// Asks the kernel for SIGHUP when the parent process ends. False when the parent is no longer
// the caller that started kesso (it ended before the request took effect) or the request
// failed: no signal would ever come then.
bool hang_up_when_caller_ends(pid_t caller);
