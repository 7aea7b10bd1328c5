// What one run of vesker was asked to do, written while the command line is read and only read
// afterwards.
#pragma once

#include <cstdint>

#include "connection.h"

enum class Mode { query, set };

struct RunSettings {
    std::int32_t job_id = -1;  // -1: no job chosen yet
    Mode mode = Mode::query;
    bool mark = false;
    ConnectionSettings connection;
};

// The settings of this process's run; the operations take the job id from here.
extern RunSettings run_settings;
