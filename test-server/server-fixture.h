// The fixture: the jobs the stand-in print server starts with, as text.
#pragma once

#include <string>
#include <vector>

#include "server-jobs.h"

// Parses fixture text into jobs. On an error gives "LINE: MESSAGE" in error and returns false.
bool parse_fixture(const std::string& text, std::vector<Job>& jobs, std::string& error);

// Reads the fixture file into the job list; prints one message naming the file and line and
// returns false when it cannot.
bool load_fixture(const std::string& path);
