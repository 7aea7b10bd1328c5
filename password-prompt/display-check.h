// Whether an X display can be reached at all, before any toolkit object exists.
#pragma once

#include <chrono>

// Opens the display as a test and closes it again: the toolkit makes a connection of its own.
// name is what the X library takes (null for DISPLAY). A display that has not answered within
// the deadline counts as unreachable: a server that accepts the connection and never speaks
// would otherwise hold the X library, and kesso's caller with it, for ever. The attempt left
// waiting then goes on in a thread of its own until the process ends.
bool display_reachable(const char* name, std::chrono::seconds deadline);
