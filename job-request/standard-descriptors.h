// Keeping the standard descriptors 0, 1 and 2 from being handed to a file or a socket.
#pragma once

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed. The system hands out the
// lowest free descriptor, so a program started with one of them closed would otherwise get its
// server connection there: it would read the operator's answers from the server, or write its
// output into the request stream. The very first step of main, before anything is opened.
// False when /dev/null cannot be opened; the run must not go on then.
bool keep_standard_descriptors_open();
