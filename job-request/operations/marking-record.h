// The record every marking leaves on the machine it was made from. The print server keeps what
// it was asked, under the user name the client claims; who sat at the keyboard only this machine
// knows. So each marking writes two lines to the system log at the authpriv facility, the one
// that keeps them apart from the general log: one before the marking request goes out, one with
// what became of it.
//
// A line is `key=value` pairs in a fixed order, never translated, plain ASCII: every byte that is
// not a printable ASCII character, and the blank, `=`, quotes and the backslash, is written as
// \xHH. It never holds a password, the job's name, the owner's phone or the distribution list.
#pragma once

#include <cups/ipp.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What the program that marks knows of the job beside its id; a fact it does not know is left
// out of the record.
struct MarkingRecord {
    // The log's identifier: the program's fixed name, never argv[0], so that a renamed copy
    // still files its records under the name the administrators search for.
    const char* program = "";
    std::optional<std::string> label;      // the job's mac-job-mac
    std::optional<std::string> inventory;  // the mac-inv-num stored for this marking
    std::optional<std::string> workplace;  // the mac-workplace-id stored for this marking
};

// Who asks whom, as the process knows it at the moment of the record.
struct MarkingWitness {
    std::string server;           // what the connection goes to: host:port, or a socket's path
    std::string requesting_user;  // the name sent to the server as requesting-user-name
    unsigned long uid = 0;        // getuid()
    std::optional<unsigned long> login_uid;  // the audit login uid, when the session has one
    std::optional<unsigned long> session;    // the audit session id, when there is one
    std::optional<std::string> tty;          // standard input's terminal below /dev, as "pts/3"
};

// What became of a marking request. The first two leave the job marked.
enum class MarkingOutcome {
    marked,            // the server answered with success
    lost_then_marked,  // the answer was lost; asked, the server shows the job marked
    refused,           // the server answered with an error status
    lost_not_marked,   // the answer was lost; asked, the server shows the job not marked
    lost_unknown,      // the answer was lost, and so was the answer to the question
    not_delivered,     // the request did not go out whole, or was turned away by its HTTP status
};

// The longest value as written (escaped), and the longest line; a value cut short ends in "...".
constexpr std::size_t RECORD_VALUE_BYTES = 256;
constexpr std::size_t RECORD_LINE_BYTES = 999;

// The value as the record writes it, escaped and not cut.
std::string record_value(std::string_view value);

// The two lines of one marking. Each value is cut at RECORD_VALUE_BYTES; when the line would
// still be longer than RECORD_LINE_BYTES, the longest values are cut further, to one length.
std::string mark_request_line(int job_id, const MarkingWitness& witness,
                              const MarkingRecord& record);
// `status` is the answer's status code, written for a refusal only.
std::string mark_result_line(int job_id, MarkingOutcome outcome, int status);

// LOG_NOTICE when the job ended up marked, LOG_WARNING otherwise.
int record_priority(MarkingOutcome outcome);

// The witness of this process: its user and audit ids, standard input's terminal, and the
// library's current server and user.
MarkingWitness witness_of_this_process();

// Writes one line to the system log: openlog(program, LOG_PID, LOG_AUTHPRIV), syslog, closelog.
// Where there is no system log (no /dev/log) nothing is written and nothing is said: syslog(3)
// cannot tell, and the marking must go on there as anywhere.
void write_marking_record(const char* program, int priority, const std::string& line);
