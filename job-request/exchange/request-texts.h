// The texts of what became of a request, translated where they become a message's text.
#pragma once

#include <cups/cups.h>

#include <string>

#include "answer-scan.h"
#include "exchange.h"

std::string http_status_text(int status);
std::string deadline_text(const Exchange& exchange);
// Why the server's part of the exchange failed: a bound that ran out comes first, because the
// library then sees only the end of a stream or an error of its own; otherwise the given text.
std::string failure_text(const Exchange& exchange, const std::string& otherwise);
// The library's text for a failed system call on the connection, where it says something.
std::string connection_error_text(const Exchange& exchange);
// Why an answer was refused before it was read.
std::string scan_text(const AnswerScan& scan);
// The answer's own text for its status, as the library reports it.
std::string status_text(ipp_t* answer);
// A request that cannot be encoded: the attribute whose value is too long.
std::string value_too_long_text(const char* name);
// A request that cannot be encoded: an attribute's name longer than the given bytes.
std::string name_too_long_text(size_t most);
