// Texts that a job's submitter, an operator or a script may hand over and that a careless client
// would split, cut or print raw: one table for every test that sends, stores or prints them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

struct HostileValue {
    std::string bytes;    // the value as it is sent or stored
    std::string printed;  // how a query line or the listing shows it: control characters as '?'
};

// None holds a NUL byte (an IPP text ends at one), and each prints in at most 20 bytes, so that
// it fits the listing's columns uncut.
inline const std::vector<HostileValue>& hostile_values() {
    static const std::vector<HostileValue> values = {
        {"Annual report", "Annual report"},
        // What an option parser would take for several options or quoted parts.
        {"7 job-priority=99", "7 job-priority=99"},
        {"x=y", "x=y"},
        {"say \"hi\"", "say \"hi\""},
        {"'quoted'", "'quoted'"},
        {"back\\slash", "back\\slash"},
        {"a,b,c", "a,b,c"},
        {"{draft}", "{draft}"},
        {"a b,c=d%e\"f", "a b,c=d%e\"f"},
        {"a^b^c", "a^b^c"},
        {"true", "true"},
        {"", ""},
        {"  padded  ", "  padded  "},
        // UTF-8 stays as it is.
        {"\xc3\x9c"
         "bersicht \xe2\x82\xac",
         "\xc3\x9c"
         "bersicht \xe2\x82\xac"},
        // Control characters would forge a line or drive the reader's terminal.
        {"line\nmac-job-mac=0:0", "line?mac-job-mac=0:0"},
        {"cr\rlf\r\n", "cr?lf??"},
        {"tab\there", "tab?here"},
        {"\x1b[2J\x7f"
         "end",
         "?[2J?end"},
        {"\x01\x1f ctl", "?? ctl"},
        {"c1 \xc2\x9b[2J \xc2\x85", "c1 ?[2J ?"},
        // C1 bytes outside a UTF-8 character: an 8-bit terminal reads 0x9B as ESC [. Inside
        // one (Cyrillic \xd1\x85) the same byte is part of a letter.
        {"raw \x9b[2J \x85\x80", "raw ?[2J ??"},
        {"\xd1\x85\xd0\xb0 \xe2\x80\x9c", "\xd1\x85\xd0\xb0 \xe2\x80\x9c"},
        {"\xc3\xbc\n-._~/", "\xc3\xbc?-._~/"},
    };
    return values;
}

// The value as a quoted text of the stand-in server's fixture: every byte that is not plain
// printable ASCII, and the quote and backslash, as \xHH.
inline std::string fixture_text(const std::string& bytes) {
    std::string text = "\"";
    for (unsigned char byte : bytes) {
        if (byte < 0x20 || byte >= 0x7f || byte == '"' || byte == '\\') {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            text += escape;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text + "\"";
}

}  // namespace testing_support
