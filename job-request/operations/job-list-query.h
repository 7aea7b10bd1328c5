// The Get-Jobs request of the clients and the walk over the jobs of its answer.
#pragma once

#include <cups/ipp.h>

#include <functional>
#include <optional>
#include <vector>

#include "connection.h"
#include "ipp-holders.h"
#include "request-exchange.h"

// How a request that failed is told on standard error.
using FailureReport = void (*)(const RequestResult& result);
// The console's way: the text of what went wrong, alone on its line.
void print_failure_text(const RequestResult& result);

// Get-Jobs on the connection for the named attributes. No which-jobs and no
// requesting-user-name, so the server's default selection applies. The answer, or null after
// the failure has been reported on standard error (also without a connection, then silently).
// The request ends at its bounds, or at the deadline when that comes first.
IppHolder fetch_job_list(ServerConnection* connection,
                         const std::vector<const char*>& requested_names,
                         std::optional<RequestClock::time_point> deadline = std::nullopt,
                         FailureReport report = print_failure_text);

// The same request, with the answer's attributes handed to the consumer as they arrive (see
// send_and_judge). True when the answer was whole and successful: only then does what the
// consumer made of them count.
bool fetch_job_list(ServerConnection* connection, const std::vector<const char*>& requested_names,
                    const AttributeConsumer& consumer,
                    std::optional<RequestClock::time_point> deadline = std::nullopt,
                    FailureReport report = print_failure_text);

// The one walk over the jobs of a Get-Jobs answer, for the listing and the derived-job poll, fed
// one attribute at a time in the server's order, whether from a whole answer or straight from
// the connection. A job is a run of consecutive job-group attributes; other groups and the
// separators between jobs end a run.
class JobGroupWalker {
  public:
    struct Steps {
        std::function<void()> begin;                      // a job's first attribute follows
        std::function<void(ipp_attribute_t*)> attribute;  // one attribute of the job
        std::function<void()> end;                        // the job's run has ended
    };
    explicit JobGroupWalker(Steps steps) : steps_(std::move(steps)) {}

    void take(ipp_attribute_t* attribute);
    // After the answer's last attribute: ends the job still open.
    void finish();
    // Every attribute of a whole answer, then finish().
    void walk(ipp_t* answer);

  private:
    Steps steps_;
    bool in_job_ = false;
};
