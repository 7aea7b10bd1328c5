// What the toolkit will make of kesso's command line, read before the toolkit exists.
#pragma once

// Turns every -platform option that the toolkit would take into "-platform xcb", in place (the
// value's pointer is replaced; argc is unchanged). Together with QT_QPA_PLATFORM=xcb the window
// then always goes to the X display that was checked, never to an invisible or absent one.
void pin_x11_platform(int argc, char* argv[]);

// The display that the toolkit's X11 platform will connect to when it is given one on the
// command line (-display NAME or --display NAME, the last one counting), or null when it is
// not, and the toolkit then uses DISPLAY. Read as the toolkit reads it: a -display that is the
// value of another option, or the last argument, names no display.
const char* display_argument(int argc, char* argv[]);
