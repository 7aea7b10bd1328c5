// Faults given on the command line: requests of one operation answered wrongly on purpose.
#pragma once

#include <cups/ipp.h>

#include <string>

enum class FaultKind {
    none,
    status,      // an IPP answer with that status code (and status-message, when given)
    close,       // the connection closed without an answer
    close_idle,  // the answer, kept alive as any, then the connection closed as if idle too long
    delay,       // the answer held back for a while
    truncate,    // the HTTP head and half the IPP answer, then the connection closed
    silent,      // no answer at all, the connection kept open
    headers,     // the HTTP head of an answer, then nothing
    trickle,     // the whole answer one byte at a time
    http,        // an HTTP status other than 200, with an empty body
    basic_auth,  // HTTP 401 unless the request carries Basic credentials with the password
    garbage,     // HTTP 200 with a body that is no IPP message
};

struct Fault {
    FaultKind kind = FaultKind::none;
    int value = 0;     // the status code of status and http, the milliseconds of delay and trickle
    std::string text;  // the status-message of status, the password of basic_auth
};

// Parses OP=KIND[@N] and keeps it; prints one message and returns false when it is malformed.
bool add_fault(const char* fault_text);

// Counts one more request of the operation and gives the fault that applies to it: the first
// fault given for the operation whose request number matches (or that has none).
Fault fault_for_request(int operation);
