// The answer scan and the library's reader over the same bytes. The scan stands in front of the
// reader to keep from it what it must not be given (a nesting that overflows its stack, an
// attribute without end); what it counts is only true if it walks the bytes as the installed
// reader does. These checks fail the day a library update reads them another way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <cups/ipp.h>

// Empty when the two agree on the bytes as an answer (the request-id is the one they hold): the
// scan refuses them; or it lets them through and has not seen the end of the attributes, and
// the reader does not read them whole either; or it has seen the end, and the reader reads them
// whole, consuming exactly the bytes up to that end and nesting collections exactly as deep.
// Otherwise, what differs. The reader reads only what the scan lets through, so it never sees
// a nesting deeper than the scan's limit.
std::string scan_reader_disagreement(const uint8_t* data, size_t size);

// How deep the message's collections nest as the reader built them: 0 with none, 1 for a
// collection at the top, and so on.
int collection_depth(ipp_t* message);
