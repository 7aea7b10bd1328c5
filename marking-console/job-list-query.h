// The console's Get-Jobs request and the walk over the jobs of its answer.
#pragma once

#include <cups/ipp.h>

#include <optional>
#include <vector>

#include "console-state.h"
#include "ipp-holders.h"
#include "request-exchange.h"

// Get-Jobs on the console's connection for the named attributes. No which-jobs and no
// requesting-user-name, so the server's default selection applies. The answer, or null after
// the text of what went wrong has been written on standard error (also without a connection,
// then silently). The request ends at its bounds, or at the deadline when that comes first.
IppHolder fetch_job_list(const ConsoleContext& console,
                         const std::vector<const char*>& requested_names,
                         std::optional<RequestClock::time_point> deadline = std::nullopt);

// The same request, with the answer's attributes handed to the consumer as they arrive (see
// send_and_judge). True when the answer was whole and successful: only then does what the
// consumer made of them count.
bool fetch_job_list(const ConsoleContext& console, const std::vector<const char*>& requested_names,
                    const AttributeConsumer& consumer,
                    std::optional<RequestClock::time_point> deadline = std::nullopt);

// The jobs of an answer in the server's order: each is a run of consecutive job-group
// attributes; other groups and the separators between jobs end a run.
std::vector<std::vector<ipp_attribute_t*>> job_groups(ipp_t* answer);
