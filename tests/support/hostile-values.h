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
    // It holds a control character other than a tab: typed at the console it is an editing
    // key's bytes or a line end, not text, and no such answer is stored.
    bool control = false;
};

// None holds a NUL byte (an IPP text ends at one), and each prints in at most 20 bytes, so that
// it fits the listing's columns uncut.
inline const std::vector<HostileValue>& hostile_values() {
    static const std::vector<HostileValue> values = {
        {"Annual report", "Annual report"},
        // What an option parser would take for several options, quoted parts or a collection.
        {"7 job-priority=99", "7 job-priority=99"},
        {"x=y", "x=y"},
        {"say \"hi\"", "say \"hi\""},
        {"'quoted'", "'quoted'"},
        {"back\\slash\\", "back\\slash\\"},
        {"a,b,,c", "a,b,,c"},
        {"{draft} {m={x=1}}", "{draft} {m={x=1}}"},
        {"a b,c=d%e\"f", "a b,c=d%e\"f"},
        {"a^b^c", "a^b^c"},
        {"true", "true"},
        {"", ""},
        {"  padded  ", "  padded  "},
        // UTF-8 stays as it is, wide characters too.
        {"\xc3\x9c"
         "bersicht \xe2\x82\xac",
         "\xc3\x9c"
         "bersicht \xe2\x82\xac"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x9c\x93 \xe6\x8a\xa5\xe5\x91\x8a",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x9c\x93 \xe6\x8a\xa5\xe5\x91\x8a"},
        // A tab is typed into an answer as any letter is, but printed as '?' all the same.
        {"tab\there", "tab?here"},
        // Control characters would forge a line or drive the reader's terminal.
        {"line\nmac-job-mac=0:0", "line?mac-job-mac=0:0", true},
        {"cr\rlf\r\n", "cr?lf??", true},
        {"\x1b[2J\x7f"
         "end",
         "?[2J?end", true},
        {"\x01\x1f ctl", "?? ctl", true},
        {"c1 \xc2\x9b[2J \xc2\x85", "c1 ?[2J ?", true},
        // C1 bytes outside a UTF-8 character: an 8-bit terminal reads 0x9B as ESC [. Inside
        // one (Cyrillic \xd1\x85) the same byte is part of a letter.
        {"raw \x9b[2J \x85\x80", "raw ?[2J ??", true},
        {"\xd1\x85\xd0\xb0 \xe2\x80\x9c", "\xd1\x85\xd0\xb0 \xe2\x80\x9c"},
        {"\xc3\xbc\n-._~/", "\xc3\xbc?-._~/", true},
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
