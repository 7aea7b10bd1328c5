// Running the built vesker and reading what it sent, for the tool's end-to-end tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test-support.h"

namespace vesker_test {

using Environment = std::map<std::string, std::optional<std::string>>;

// The built program, as argv[0] of every run (the parser's own diagnostics name it).
std::string vesker_path();

// Runs vesker with the arguments under LC_ALL=C and the environment given. A redirection of
// the shell ("<&-", ">/dev/full") is applied to vesker's own standard streams.
testing_support::RunResult run_vesker(const std::vector<std::string>& arguments,
                                      const Environment& env, const std::string& redirection = "");

// One request in a line: operation, resource, job-uri, "by=" the requesting user when there is
// one, then every job attribute as name= and each value after its tag (a comma or backslash in
// a value after a backslash; an out-of-band attribute as its tag alone):
//   "0x0014 /jobs ipp://localhost/jobs/42 by=operator job-name=name:x finishings=enum:4,enum:5"
std::string describe(const testing_support::LoggedRequest& request);
std::vector<std::string> describe(const std::vector<testing_support::LoggedRequest>& requests);

// A loopback port that refuses connections (the shared one).
using testing_support::ClosedPort;

// One job, 42, named "report": the stand-in server's fixture of the request tests, and the
// lines by which describe() shows the requests about it.
inline const char* const kJob42Fixture = R"(job
job-id integer 42
job-name name "report"
)";
inline const std::string kQuery42 = "0x0009 / ipp://localhost/jobs/42";
inline const std::string kSet42 = "0x0014 /jobs ipp://localhost/jobs/42 by=operator";
inline const std::string kSetMac42 = "0x5000 /jobs ipp://localhost/jobs/42 by=operator";
inline const std::string kMark42 = "0x5001 /jobs ipp://localhost/jobs/42 by=operator";

// The usage text that --help must print, byte for byte.
std::string golden_help();

}  // namespace vesker_test
