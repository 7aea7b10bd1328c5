// Requests aimed at one job, sent on the caller's connection and judged by one rule.
#pragma once

#include <cups/cups.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connection.h"
#include "ipp-holders.h"
#include "job-attribute-map.h"
#include "request-exchange.h"

// The job id a text names: one or more decimal digits and nothing else, at most 2147483647.
// None for anything else (a sign, a blank, a trailing letter, a larger number): whoever
// names a job must get that job or an error, never another job.
std::optional<std::int32_t> job_id_from_text(const char* text);

// "ipp://localhost/jobs/<id>": the host is always localhost, whatever server is connected.
std::string job_uri(int job_id);

// A new request of the operation, starting with job-uri and, when asked, requesting-user-name.
IppHolder new_job_request(ipp_op_t operation, int job_id, bool with_user_name);

// How a missing answer is reported: "Can not do request: %s.\n", or, for the console's fetch of
// a job's attributes, the library's text on a line of its own after "Can not do request:".
enum class NoAnswerMessage { one_line, error_on_own_line };

// The error line of a request that did not succeed: "Error while requesting: %s.\n" for an
// error status, the missing-answer message otherwise.
void report_request_failure(const RequestResult& result,
                            NoAnswerMessage no_answer_message = NoAnswerMessage::one_line);

// Sends the request (taken over) and judges the answer with send_and_judge: it is returned when
// its status is successful-ok-conflicting-attributes or less. Otherwise the error line is
// printed, "Error while requesting: %s.\n" or the missing-answer message, and the result is
// null.
IppHolder answer_or_report_failure(ServerConnection* connection, IppHolder request,
                                   const char* resource,
                                   NoAnswerMessage no_answer_message = NoAnswerMessage::one_line);

// answer_or_report_failure for requests whose answer carries nothing to read: true on success,
// false after the failure has been printed.
bool succeeded_or_report_failure(ServerConnection* connection, IppHolder request,
                                 const char* resource);

// The envelope only, with authentication prepared for the resource first (Rode-Rir).
bool send_job_request(ServerConnection* connection, ipp_op_t operation, int job_id,
                      const char* resource);

// The envelope and the attributes that the library's option parser finds in the texts, encoded
// as for Set-Job-Attributes whatever the operation code. Sent to "/jobs"; nothing is sent, and
// the result is true, when the texts give no option. Nothing is sent either, and the result is
// false after the error line, when a text cannot be read whole or a value would not be encoded
// as typed (parse_option_texts).
bool set_job_attributes(ServerConnection* connection, ipp_op_t operation, int job_id,
                        const std::vector<std::string>& option_texts);

// The same request for values that must arrive as they are: each entry becomes exactly one
// attribute holding exactly its bytes, never split, unquoted or reinterpreted. An attribute the
// encoder types as text gets the value tag it gives an ordinary text value (a name); one it
// types otherwise (copies: integer) is encoded by it as usual.
bool set_job_attributes(ServerConnection* connection, ipp_op_t operation, int job_id,
                        const JobAttributeMap& values);

// Get-Job-Attributes (callers give 9) with job-uri only, sent to "/". Stores every job-group
// attribute whose text is not empty in the map, replacing what it held. 0, or -1 after the
// error has been printed, with the map untouched.
int fetch_job_attributes(ServerConnection* connection, ipp_op_t operation, int job_id,
                         JobAttributeMap& map);

// The walk of that fetch over an answer that succeeded: every job-group attribute with a
// non-empty text goes into the map under its name.
void store_job_attributes(ipp_t* answer, JobAttributeMap& map);
