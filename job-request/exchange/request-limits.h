// What a request may carry.
#pragma once

#include <cstddef>

// What the library's writer (ippWriteIO, libcups 2.4) encodes, from its buffer of 32,769
// bytes: a value (text, name, octets...; a text or name with language counting its language
// and two lengths of two bytes) of up to MAX_REQUEST_VALUE_BYTES, an attribute's name of up to
// MAX_REQUEST_NAME_BYTES (its group and value tags and its length share the buffer), a
// collection member's name of up to MAX_REQUEST_MEMBER_NAME_BYTES (with the member's tags and
// lengths). It refuses more, and a request it refuses goes out cut short. Apart from the
// exchange so that the texts and the exchange both see it without seeing each other.
constexpr size_t MAX_REQUEST_VALUE_BYTES = 32767;
constexpr size_t MAX_REQUEST_NAME_BYTES = 32761;
constexpr size_t MAX_REQUEST_MEMBER_NAME_BYTES = 32757;
