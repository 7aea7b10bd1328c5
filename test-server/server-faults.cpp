// Faults: parsing OP=KIND[@N] and counting the requests of each operation.
#include "server-faults.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One parsed OP=KIND[@N]: the operation code, the request count it waits for, and the fault to
// apply then.
struct FaultRule {
    int operation = 0;
    int request_number = 0;  // 0: every request of the operation
    Fault fault;
};

// Kept in the order added. fault_for_request returns the first rule that matches, so an earlier
// rule for every request of an operation hides any later rule for that operation.
std::vector<FaultRule> fault_rules;
// Counts every request of an operation, whether a rule matched or not, so the first one is number
// 1.
std::map<int, int> requests_seen;  // operation code -> requests so far

// Names accepted for OP. Any other text must be a number from 0 to 0xFFFF.
const std::map<std::string, int> kOperationNames = {
    {"Get-Jobs", IPP_OP_GET_JOBS},
    {"Get-Job-Attributes", IPP_OP_GET_JOB_ATTRIBUTES},
    {"Set-Job-Attributes", IPP_OP_SET_JOB_ATTRIBUTES},
    {"Set-Job-MAC-Attributes", 0x5000},
    {"Rode-Rir", 0x5001},
};

// A whole number in decimal or 0x hex within [low, high], or false.
bool read_code(const std::string& text, long low, long high, int& value) {
    // strtol would take a sign itself: "-1" would read as -1 and "+5" as 5, so both are refused
    // here.
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    // Base 0 reads "0x1A" as 26. A leading zero is turned away just below, but "0" alone passes.
    long number = std::strtol(text.c_str(), &end, 0);
    // strtol's base 0 would read a leading zero as octal; only decimal and 0x are meant here.
    bool octal = text.size() > 1 && text[0] == '0' && text[1] != 'x' && text[1] != 'X';
    // errno catches a number past long's range, and *end catches trailing text such as "12ms".
    if (errno != 0 || *end != '\0' || octal || number < low || number > high) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

bool read_operation(const std::string& text, int& operation) {
    auto named = kOperationNames.find(text);
    if (named != kOperationNames.end()) {
        operation = named->second;
        return true;
    }
    return read_code(text, 0, 0xFFFF, operation);
}

bool read_kind(const std::string& text, Fault& fault) {
    // Gives the text after the prefix, or null when the text does not start with it.
    auto argument = [&text](const char* prefix) -> const char* {
        size_t length = std::strlen(prefix);
        return text.compare(0, length, prefix) == 0 ? text.c_str() + length : nullptr;
    };
    const std::map<std::string, FaultKind> kPlainKinds = {
        {"close", FaultKind::close},       {"close-idle", FaultKind::close_idle},
        {"truncate", FaultKind::truncate}, {"silent", FaultKind::silent},
        {"headers", FaultKind::headers},   {"garbage", FaultKind::garbage},
    };
    // A plain kind must match the whole text, so "close-idle" is its own key and is not read as
    // "close".
    auto plain = kPlainKinds.find(text);
    if (plain != kPlainKinds.end()) {
        fault.kind = plain->second;
        return true;
    }
    // "status:0x0400:Busy" sets the text to "Busy" and the value to 1024. The split is at the
    // first colon, so the message may hold colons.
    if (const char* status = argument("status:")) {
        // status:CODE or status:CODE:MESSAGE
        fault.kind = FaultKind::status;
        std::string code = status;
        size_t colon = code.find(':');
        if (colon != std::string::npos) {
            fault.text = code.substr(colon + 1);
            code.erase(colon);
        }
        return read_code(code, 0, 0xFFFF, fault.value);
    }
    if (const char* milliseconds = argument("delay:")) {
        fault.kind = FaultKind::delay;
        return read_code(milliseconds, 0, INT_MAX, fault.value);
    }
    if (const char* milliseconds = argument("trickle:")) {
        fault.kind = FaultKind::trickle;
        return read_code(milliseconds, 0, INT_MAX, fault.value);
    }
    if (const char* code = argument("http:")) {
        fault.kind = FaultKind::http;
        // The value must be a status from 100 to 599, and never 200.
        return read_code(code, 100, 599, fault.value) && fault.value != 200;
    }
    if (const char* password = argument("basic-auth:")) {
        fault.kind = FaultKind::basic_auth;
        // Taken as it stands; it may be empty.
        fault.text = password;
        return true;
    }
    return false;
}

}  // namespace

bool add_fault(const char* fault_text) {
    std::string text = fault_text;
    FaultRule rule;
    size_t equals = text.find('=');
    // The first '@' after '=' ends the kind. "Get-Jobs=basic-auth:pw@2" gives the password "pw"
    // and request 2, and any text after that '@' must be the number.
    size_t at = text.find('@', equals == std::string::npos ? 0 : equals);
    bool good =
        equals != std::string::npos && read_operation(text.substr(0, equals), rule.operation) &&
        read_kind(
            text.substr(equals + 1, at == std::string::npos ? std::string::npos : at - equals - 1),
            rule.fault);
    if (good && at != std::string::npos) {
        // N starts at 1, because 0 already means every request.
        good = read_code(text.substr(at + 1), 1, INT_MAX, rule.request_number);
    }
    // A malformed text adds no rule at all.
    if (!good) {
        std::fprintf(stderr, "test-print-server: malformed fault \"%s\".\n", fault_text);
        return false;
    }
    fault_rules.push_back(rule);
    return true;
}

Fault fault_for_request(int operation) {
    // The count goes up before matching, so a rule with @2 fires on the operation's second request
    // only.
    int number = ++requests_seen[operation];
    for (const FaultRule& rule : fault_rules) {
        if (rule.operation == operation &&
            (rule.request_number == 0 || rule.request_number == number)) {
            return rule.fault;
        }
    }
    return Fault{};
}
