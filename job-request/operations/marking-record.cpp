#include "marking-record.h"

#include <syslog.h>
#include <unistd.h>

#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

namespace {

// What the audit subsystem writes into /proc/self/loginuid and sessionid when unset: (u32)-1.
constexpr unsigned long AUDIT_UNSET = 4294967295UL;

bool written_as_is(unsigned char byte) {
    return byte > 0x20 && byte < 0x7f && byte != '=' && byte != '"' && byte != '\'' && byte != '\\';
}

// The escaped value cut to at most `room` bytes: whole when it fits, otherwise as many whole
// escapes as leave room for "...", so that a reader can tell a cut value from a whole one and
// never meets half an escape.
std::string cut_value(std::string_view value, std::size_t room) {
    std::string escaped = record_value(value);
    if (escaped.size() <= room) {
        return escaped;
    }
    static constexpr std::string_view kCut = "...";
    std::string cut;
    for (unsigned char byte : value) {
        std::size_t unit = written_as_is(byte) ? 1 : 4;
        if (cut.size() + unit + kCut.size() > room) {
            break;
        }
        cut += record_value(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    }
    return cut.append(kCut);
}

struct Field {
    const char* key;
    std::string value;  // as given, escaped when the line is made
};

// The fields in their order, each cut to one common length: RECORD_VALUE_BYTES, or less when
// the line would otherwise reach RECORD_LINE_BYTES. Numbers and keywords never need cutting;
// the texts from users, the server and the terminal may.
std::string line_of(const std::vector<Field>& fields) {
    for (std::size_t room = RECORD_VALUE_BYTES;; --room) {
        std::string line;
        for (const Field& field : fields) {
            if (!line.empty()) {
                line += ' ';
            }
            line.append(field.key).append("=").append(cut_value(field.value, room));
        }
        if (line.size() <= RECORD_LINE_BYTES || room == 0) {
            return line;
        }
    }
}

// A number the kernel keeps in a /proc file of this process, unless unset or unreadable.
std::optional<unsigned long> audit_number(const char* path) {
    std::ifstream file(path);
    std::string text;
    if (!std::getline(file, text) || text.empty() ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    errno = 0;
    unsigned long number = std::strtoul(text.c_str(), nullptr, 10);
    if (errno != 0 || number == AUDIT_UNSET) {
        return std::nullopt;
    }
    return number;
}

// Where connect_to_server connects: the library's current server and IPP port.
std::string current_server() {
    std::string host = cupsServer();
    if (!host.empty() && host.front() == '/') {
        return host;  // a local socket has no port
    }
    if (host.find(':') != std::string::npos && host.front() != '[') {
        host = "[" + host + "]";  // an IPv6 address, so that its port reads apart
    }
    return host + ":" + std::to_string(ippPort());
}

const char* outcome_keyword(MarkingOutcome outcome) {
    switch (outcome) {
        case MarkingOutcome::marked:
            return "marked";
        case MarkingOutcome::lost_then_marked:
            return "lost-then-marked";
        case MarkingOutcome::refused:
            return "refused";
        case MarkingOutcome::lost_not_marked:
            return "lost-not-marked";
        case MarkingOutcome::lost_unknown:
            return "lost-unknown";
        case MarkingOutcome::not_delivered:
            break;
    }
    return "not-delivered";
}

}  // namespace

std::string record_value(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(value.size());
    for (unsigned char byte : value) {
        if (written_as_is(byte)) {
            escaped += static_cast<char>(byte);
        } else {
            escaped.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xf]);
        }
    }
    return escaped;
}

std::string mark_request_line(int job_id, const MarkingWitness& witness,
                              const MarkingRecord& record) {
    std::vector<Field> fields{
        {"event", "mark-request"},
        {"job", std::to_string(job_id)},
        {"server", witness.server},
        {"requesting-user", witness.requesting_user},
        {"uid", std::to_string(witness.uid)},
    };
    if (witness.login_uid) {
        fields.push_back({"auid", std::to_string(*witness.login_uid)});
    }
    if (witness.session) {
        fields.push_back({"ses", std::to_string(*witness.session)});
    }
    if (witness.tty) {
        fields.push_back({"tty", *witness.tty});
    }
    if (record.label) {
        fields.push_back({"label", *record.label});
    }
    if (record.inventory) {
        fields.push_back({"inv", *record.inventory});
    }
    if (record.workplace) {
        fields.push_back({"workplace", *record.workplace});
    }
    return line_of(fields);
}

std::string mark_result_line(int job_id, MarkingOutcome outcome, int status) {
    std::vector<Field> fields{
        {"event", "mark-result"},
        {"job", std::to_string(job_id)},
        {"outcome", outcome_keyword(outcome)},
    };
    if (outcome == MarkingOutcome::refused) {
        // The status's registered name (the library's table, never translated), not the
        // server's status-message, which is the server's own text. A code beyond the
        // library's enumerators is no ipp_status_t: written as the library writes an unknown.
        char unknown[16];
        std::snprintf(unknown, sizeof unknown, "0x%04x", static_cast<unsigned>(status) & 0xffffu);
        const bool named = status >= 0 && status <= 0x1fff;
        fields.push_back(
            {"status", named ? ippErrorString(static_cast<ipp_status_t>(status)) : unknown});
    }
    return line_of(fields);
}

int record_priority(MarkingOutcome outcome) {
    switch (outcome) {
        case MarkingOutcome::marked:
        case MarkingOutcome::lost_then_marked:
            return LOG_NOTICE;
        case MarkingOutcome::refused:
        case MarkingOutcome::lost_not_marked:
        case MarkingOutcome::lost_unknown:
        case MarkingOutcome::not_delivered:
            break;
    }
    return LOG_WARNING;
}

MarkingWitness witness_of_this_process() {
    MarkingWitness witness;
    witness.server = current_server();
    witness.requesting_user = cupsUser();
    witness.uid = getuid();
    witness.login_uid = audit_number("/proc/self/loginuid");
    witness.session = audit_number("/proc/self/sessionid");
    if (const char* tty = ttyname(STDIN_FILENO)) {
        std::string_view name = tty;
        static constexpr std::string_view kDev = "/dev/";
        if (name.substr(0, kDev.size()) == kDev) {
            name.remove_prefix(kDev.size());
        }
        witness.tty = std::string(name);
    }
    return witness;
}

void write_marking_record(const char* program, int priority, const std::string& line) {
    // No LOG_CONS: without a system log, nothing goes to the console either. The connection
    // to /dev/log is opened by the first syslog and closed again at once, so that no
    // descriptor of the log outlives the record.
    openlog(program, LOG_PID, LOG_AUTHPRIV);
    syslog(priority, "%s", line.c_str());
    closelog();
}
