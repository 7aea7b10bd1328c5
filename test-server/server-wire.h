// IPP messages as the bytes that travel on the wire, in memory.
#pragma once

#include <cups/cups.h>

#include <memory>
#include <string>

// The whole encoded message: version, code, request id, attributes, end tag.
std::string encode_message(ipp_t* message);

// The message of those bytes, or null when the library cannot read all of them.
std::shared_ptr<ipp_t> decode_message(const std::string& bytes);
