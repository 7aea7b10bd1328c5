// Which of vesker's requests a run sends, in which order, and the exit status they give.
#pragma once

#include <cups/cups.h>

#include <string>
#include <vector>

#include "connection.h"
#include "derived-jobs.h"
#include "run-settings.h"

// Runs the requests that the settings ask for on the open connection: 0 when every request
// sent succeeded (or none was needed), 1 when any failed. With settings.wait, a mark that
// succeeded is followed by the wait for its derived jobs, which must find two; the pause
// before each of its polls is a seam for the tests.
int dispatch_operations(ServerConnection* connection, const RunSettings& settings,
                        const std::vector<std::string>& attribute_arguments,
                        PollPause pause = pause_one_second);
