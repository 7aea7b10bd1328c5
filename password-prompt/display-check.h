// Whether an X display can be reached at all, before any toolkit object exists.
#pragma once

// Opens the X library's default display (from DISPLAY) as a test and closes it again: the
// toolkit makes a connection of its own.
bool display_reachable();
