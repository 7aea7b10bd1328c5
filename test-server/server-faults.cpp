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

struct FaultRule {
    int operation = 0;
    int request_number = 0;  // 0: every request of the operation
    Fault fault;
};

std::vector<FaultRule> fault_rules;
std::map<int, int> requests_seen;  // operation code -> requests so far

const std::map<std::string, int> kOperationNames = {
    {"Get-Jobs", IPP_OP_GET_JOBS},
    {"Get-Job-Attributes", IPP_OP_GET_JOB_ATTRIBUTES},
    {"Set-Job-Attributes", IPP_OP_SET_JOB_ATTRIBUTES},
    {"Set-Job-MAC-Attributes", 0x5000},
    {"Rode-Rir", 0x5001},
};

// A whole number in decimal or 0x hex within [low, high], or false.
bool read_code(const std::string& text, long low, long high, int& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long number = std::strtol(text.c_str(), &end, 0);
    // strtol's base 0 would read a leading zero as octal; only decimal and 0x are meant here.
    bool octal = text.size() > 1 && text[0] == '0' && text[1] != 'x' && text[1] != 'X';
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
    auto argument = [&text](const char* prefix) -> const char* {
        size_t length = std::strlen(prefix);
        return text.compare(0, length, prefix) == 0 ? text.c_str() + length : nullptr;
    };
    if (text == "close") {
        fault.kind = FaultKind::close;
        return true;
    }
    if (text == "truncate") {
        fault.kind = FaultKind::truncate;
        return true;
    }
    if (const char* code = argument("status:")) {
        fault.kind = FaultKind::status;
        return read_code(code, 0, 0xFFFF, fault.value);
    }
    if (const char* milliseconds = argument("delay:")) {
        fault.kind = FaultKind::delay;
        return read_code(milliseconds, 0, INT_MAX, fault.value);
    }
    return false;
}

}  // namespace

bool add_fault(const char* fault_text) {
    std::string text = fault_text;
    FaultRule rule;
    size_t equals = text.find('=');
    size_t at = text.find('@', equals == std::string::npos ? 0 : equals);
    bool good =
        equals != std::string::npos && read_operation(text.substr(0, equals), rule.operation) &&
        read_kind(
            text.substr(equals + 1, at == std::string::npos ? std::string::npos : at - equals - 1),
            rule.fault);
    if (good && at != std::string::npos) {
        good = read_code(text.substr(at + 1), 1, INT_MAX, rule.request_number);
    }
    if (!good) {
        std::fprintf(stderr, "test-print-server: malformed fault \"%s\".\n", fault_text);
        return false;
    }
    fault_rules.push_back(rule);
    return true;
}

Fault fault_for_request(int operation) {
    int number = ++requests_seen[operation];
    for (const FaultRule& rule : fault_rules) {
        if (rule.operation == operation &&
            (rule.request_number == 0 || rule.request_number == number)) {
            return rule.fault;
        }
    }
    return Fault{};
}
