// Keeping the standard descriptors 0, 1 and 2 from being handed to a file or a socket.
#pragma once

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed. The system hands out the
// lowest free descriptor, so a program started with one of them closed would otherwise get its
// server connection there: it would read the operator's answers from the server, or write its
// output into the request stream. Each is opened for reading only, so that it remembers having
// been closed: reading it gives the end of input, writing to it fails as writing to the closed
// descriptor would, and a program that checks its output reports the lines lost. The very
// first step of main, before anything is opened. False when /dev/null cannot be opened; the
// run must not go on then.
bool keep_standard_descriptors_open();
