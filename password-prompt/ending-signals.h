// The ways a run is ended from outside the window: SIGTERM, SIGINT and SIGHUP, and the end of
// the process that started kesso. Each closes the dialog as Cancel does, and each ends the
// process within a second even when the toolkit is stuck in a call to an X server that does
// not answer (stopped, or behind a connection that stalls), or the answer is stuck in a write
// that nobody reads.
#pragma once

#include <sys/types.h>

// Catches SIGTERM, SIGINT and SIGHUP: the handler notes the request, writes the signal's number
// into a pipe, whose reading end ending_signal_descriptor() gives, for the event loop to watch,
// and arms the last resort: one second later end_now() runs in a handler of its own (SIGALRM,
// which therefore ends the run at once when it comes from outside). SIGPIPE is ignored, so that
// an answer written to a pipe nobody reads fails as a write instead of ending the process.
// Call it from the main thread. False when the pipe, the timer or a handler could not be set up.
bool catch_ending_signals();

// The reading end of the pipe, non-blocking; -1 before catch_ending_signals succeeded.
int ending_signal_descriptor();

// Reads away whatever the handler wrote, so that the descriptor is quiet again.
void drain_ending_signals();

// Whether one of the signals above has come since catch_ending_signals.
bool asked_to_end();

// Arms the last resort as a signal does, for a run that has nothing left to hand over and only
// has to end: the toolkit's teardown talks to the X server too. Once armed, it stays armed.
void arm_last_resort();

// From here on, the last resort ends the run with status 1: the whole answer has gone out.
void note_answer_delivered();

// Overwrites the buffers kept in reach (secret-keeping.h) and ends the process at once with
// status 255, or 1 once the answer was delivered, without running any destructor or exit
// handler. Async-signal-safe.
[[noreturn]] void end_now();

// Asks the kernel for SIGHUP when the parent process ends. False when the parent is no longer
// the caller that started kesso (it ended before the request took effect) or the request
// failed: no signal would ever come then.
bool hang_up_when_caller_ends(pid_t caller);

// Whether the parent found at start can no longer be the process that started kesso: a child
// inherits its parent's session, and only setsid() changes it, which makes the one calling it a
// session leader. So when kesso leads no session and its parent is in another session, the
// caller ended before kesso could ask, and whoever adopted kesso (init, a service manager, a
// subreaper) reads no answer. A caller that started kesso in a session of its own, or a reaper
// in kesso's own session, cannot be told apart this way: the answer is then "not gone".
bool caller_gone_before_start(pid_t parent);
