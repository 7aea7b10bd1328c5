// Faults given on the command line: requests of one operation answered wrongly on purpose.
#pragma once

#include <cups/ipp.h>

enum class FaultKind { none, status, close, delay, truncate };

struct Fault {
    FaultKind kind = FaultKind::none;
    int value = 0;  // the status code of status, the milliseconds of delay
};

// Parses OP=KIND[@N] and keeps it; prints one message and returns false when it is malformed.
bool add_fault(const char* fault_text);

// Counts one more request of the operation and gives the fault that applies to it: the first
// fault given for the operation whose request number matches (or that has none).
Fault fault_for_request(int operation);
