// What one run of vesker was asked to do: filled while the command line is read, then handed
// to the steps that need it.
#pragma once

#include <cstdint>

#include "connection.h"

enum class Mode { query, set };

struct RunSettings {
    std::int32_t job_id = -1;  // -1: no job chosen yet
    Mode mode = Mode::query;
    bool mark = false;
    bool wait = false;  // after a successful mark, wait for the derived jobs (-w)
    ConnectionSettings connection;
};
