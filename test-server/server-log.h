// The request log: one line per request, for the tests to see what the clients sent.
#pragma once

#include <cups/cups.h>

#include <string>

// Opens (and empties) the log file; prints one message and returns false when it cannot.
bool open_request_log(const std::string& path);

// Writes the request's line and flushes it, when there is a log.
void log_request(const char* resource, ipp_t* request);

// RESOURCE OPERATION GG:TT:NAME=V1,V2 ..., without the newline.
std::string request_log_line(const char* resource, ipp_t* request);
