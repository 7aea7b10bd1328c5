// What every fuzz target shares: the input bytes decoded as a server's answer, by the
// library's own reader, and a sink for what the walks print.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ipp-holders.h"

// The bytes as an IPP message, read with ippReadIO from memory exactly as the library reads an
// answer from the connection; null when the reader gives up, as the clients then get no answer
// at all.
IppHolder decode_answer(const uint8_t* data, size_t size);

// Standard output goes to /dev/null for the rest of the run: the walks print rows and lines
// for every input, and the fuzzer's own report is on standard error.
void sink_standard_output();
