// What a request may carry.
#pragma once

#include <cstddef>

// The longest value (text, name, octets...) one attribute of a request can carry: the library
// encodes lengths up to this and cannot send a longer one.
constexpr size_t MAX_REQUEST_VALUE_BYTES = 32767;
