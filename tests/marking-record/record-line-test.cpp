// The lines of the marking record, as the system log receives them: their form, the escaping,
// the cuts, and that the language of the messages never reaches them.
#include <syslog.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "marking-record.h"

namespace {

MarkingWitness full_witness() {
    MarkingWitness witness;
    witness.server = "print.example:631";
    witness.requesting_user = "operator";
    witness.uid = 1001;
    witness.login_uid = 1001;
    witness.session = 7;
    witness.tty = "pts/3";
    return witness;
}

MarkingRecord full_record() {
    MarkingRecord record;
    record.program = "quillan-bin";
    record.label = "2:0";
    record.inventory = "INV-2024-117";
    record.workplace = "WS-0417";
    return record;
}

TEST(RecordLine, FieldsInTheirOrderAndTheUnknownLeftOut) {
    EXPECT_EQ(
        "event=mark-request job=1042 server=print.example:631 requesting-user=operator uid=1001 "
        "auid=1001 ses=7 tty=pts/3 label=2:0 inv=INV-2024-117 workplace=WS-0417",
        mark_request_line(1042, full_witness(), full_record()));

    // No audit session, no terminal, a program that knows nothing of the job but its id.
    MarkingWitness bare = full_witness();
    bare.login_uid.reset();
    bare.session.reset();
    bare.tty.reset();
    EXPECT_EQ("event=mark-request job=0 server=print.example:631 requesting-user=operator uid=1001",
              mark_request_line(0, bare, MarkingRecord{}));
    // An empty answer is a value: the key stays, with nothing after "=".
    MarkingRecord empty = full_record();
    empty.inventory = "";
    EXPECT_NE(std::string::npos,
              mark_request_line(1, bare, empty).find(" label=2:0 inv= workplace=WS-0417"));
}

TEST(RecordLine, EachOutcomeItsKeywordAndPriority) {
    struct Case {
        MarkingOutcome outcome;
        const char* line;
        int priority;
    };
    const Case kCases[] = {
        {MarkingOutcome::marked, "event=mark-result job=1042 outcome=marked", LOG_NOTICE},
        {MarkingOutcome::lost_then_marked, "event=mark-result job=1042 outcome=lost-then-marked",
         LOG_NOTICE},
        {MarkingOutcome::refused,
         "event=mark-result job=1042 outcome=refused status=client-error-not-found", LOG_WARNING},
        {MarkingOutcome::lost_not_marked, "event=mark-result job=1042 outcome=lost-not-marked",
         LOG_WARNING},
        {MarkingOutcome::lost_unknown, "event=mark-result job=1042 outcome=lost-unknown",
         LOG_WARNING},
        {MarkingOutcome::not_delivered, "event=mark-result job=1042 outcome=not-delivered",
         LOG_WARNING},
    };
    for (const auto& [outcome, line, priority] : kCases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line, mark_result_line(1042, outcome, IPP_STATUS_ERROR_NOT_FOUND));
        EXPECT_EQ(priority, record_priority(outcome));
    }
    // A status the library has no name for still names itself.
    EXPECT_EQ("event=mark-result job=5 outcome=refused status=0x0999",
              mark_result_line(5, MarkingOutcome::refused, 0x999));
    // Nor is a code past every name of the library a value its status type can hold.
    EXPECT_EQ("event=mark-result job=5 outcome=refused status=0xffff",
              mark_result_line(5, MarkingOutcome::refused, 0xffff));
}

// Nothing a value holds can end the line, start a field, or reach a reader as anything but
// printable ASCII: a forged "outcome=marked" stays inside its value.
TEST(RecordLine, ValuesAreEscaped) {
    struct Case {
        std::string value;
        std::string written;
    };
    const Case kCases[] = {
        {"INV-2024-117", "INV-2024-117"},
        {"", ""},
        {"a b", "a\\x20b"},
        {"x\noutcome=marked", "x\\x0Aoutcome\\x3Dmarked"},
        {"tab\there", "tab\\x09here"},
        {"\"quoted\" 'too'", "\\x22quoted\\x22\\x20\\x27too\\x27"},
        {"back\\slash", "back\\x5Cslash"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x7f\x9b[2J", "\\x7F\\x9B[2J"},
        {"\xd1\x85", "\\xD1\\x85"},  // Cyrillic letter: bytes, as grep sees them
        {"~!#$%&()*+,-./:;<>?@[]^_`{|}", "~!#$%&()*+,-./:;<>?@[]^_`{|}"},
    };
    for (const auto& [value, written] : kCases) {
        EXPECT_EQ(written, record_value(value));
        MarkingRecord record;
        record.inventory = value;
        EXPECT_NE(std::string::npos,
                  mark_request_line(1, MarkingWitness{}, record).find(" inv=" + written))
            << written;
    }
    // Every byte but the printable ASCII ones, blank, "=", quotes and backslash excluded.
    for (int byte = 0; byte < 256; ++byte) {
        std::string written = record_value(std::string(1, static_cast<char>(byte)));
        bool as_is =
            byte > 0x20 && byte < 0x7f && std::string("=\"'\\").find(byte) == std::string::npos;
        EXPECT_EQ(as_is ? 1u : 4u, written.size()) << byte;
    }
}

// What the value of a key is, in the line.
std::string value_of(const std::string& line, const std::string& key) {
    std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) {
        return "(absent)";
    }
    at += key.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

TEST(RecordLine, LongValuesAreCutAndTheLineStaysUnderAThousandBytes) {
    MarkingRecord record = full_record();
    // Whole up to 256 bytes as written; longer, cut to 256 with "..." at the end.
    record.inventory = std::string(256, 'i');
    record.workplace = std::string(257, 'w');
    std::string line = mark_request_line(1042, full_witness(), record);
    EXPECT_EQ(std::string(256, 'i'), value_of(line, "inv"));
    EXPECT_EQ(std::string(253, 'w') + "...", value_of(line, "workplace"));

    // Never in the middle of an escape.
    record.inventory = std::string(300, '\n');
    record.workplace.reset();
    line = mark_request_line(1042, full_witness(), record);
    std::string inventory = value_of(line, "inv");
    EXPECT_LE(inventory.size(), RECORD_VALUE_BYTES);
    EXPECT_EQ(0u, (inventory.size() - 3) % 4) << inventory;
    EXPECT_EQ("...", inventory.substr(inventory.size() - 3));

    // Every text at its longest: the longest values are cut further, all to one length, and
    // every field is still there, in its order.
    MarkingWitness witness = full_witness();
    witness.server = std::string(2000, 's');
    witness.requesting_user = std::string(2000, 'u');
    witness.tty = "pts/3";
    record.label = std::string(2000, '\'');
    record.inventory = std::string(2000, 'i');
    record.workplace = std::string(2000, 'w');
    line = mark_request_line(2147483647, witness, record);
    EXPECT_LT(line.size(), 1000u);
    EXPECT_GT(line.size(), 990u) << "cut more than needed";
    EXPECT_EQ("pts/3", value_of(line, "tty"));
    std::size_t cut_length = value_of(line, "server").size();
    for (const char* key : {"requesting-user", "inv", "workplace"}) {
        EXPECT_EQ(cut_length, value_of(line, key).size()) << key;
    }
    EXPECT_GE(cut_length, value_of(line, "label").size());
    EXPECT_LE(cut_length - 3, value_of(line, "label").size());  // whole escapes only
    EXPECT_EQ(0u, line.find("event=mark-request job=2147483647 server="));
}

// The record is read by people and scripts of any language: the operator's locale changes
// none of its bytes. ru_RU.UTF-8 groups digits and names months in Cyrillic.
TEST(RecordLine, TheSameBytesUnderARussianLocale) {
    std::string in_c = mark_request_line(1042, full_witness(), full_record()) + "\n" +
                       mark_result_line(1042, MarkingOutcome::refused, IPP_STATUS_ERROR_NOT_FOUND);
    ASSERT_EQ(0, setenv("LOCPATH", TEST_LOCALE_DIR, 1));
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        << "no ru_RU.UTF-8 in " << TEST_LOCALE_DIR;
    std::string in_russian =
        mark_request_line(1042, full_witness(), full_record()) + "\n" +
        mark_result_line(1042, MarkingOutcome::refused, IPP_STATUS_ERROR_NOT_FOUND);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(in_c, in_russian);
}

}  // namespace
