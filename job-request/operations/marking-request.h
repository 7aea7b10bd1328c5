// The marking request (Rode-Rir), which both clients send, and how a lost answer to it is
// settled.
#pragma once

#include <cups/cups.h>

#include "connection.h"
#include "job-attribute-map.h"
#include "marking-record.h"

// The rule of a marked job, for the job check and for settling a lost answer alike: its
// attributes (as fetch_job_attributes stores them) hold mac-job-derive, whatever its text.
bool is_marked(const JobAttributeMap& job_attributes);

// Asks the server to mark the job: the envelope only, authentication prepared first, sent to
// "/jobs". True when the server answered with success. When the request went out whole but its
// answer did not come whole (cut short, malformed, silence, the connection closed), the server
// may have marked the job all the same: it is asked once, with Get-Job-Attributes, whether the
// job is marked now. One line on standard error says what became of the request, and the
// result is true when the job is marked. A request that failed otherwise gets its error line
// and false, as every request does. The marking is written to the system log (marking-record.h)
// just before the request goes out, and what became of it just after.
bool send_marking_request(ServerConnection* connection, int job_id, const MarkingRecord& record);
