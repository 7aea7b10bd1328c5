// What the operator sees is what is stored: quillan-bin typed at on a terminal with generated key
// sequences, checked against a small model of the keys the editor binds. Each sequence mixes
// text (ASCII and Cyrillic), the bound editing keys in all the forms terminals send them,
// pasted text and keys the editor does not know, typed the moment the prompt shows.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string_view>

#include "console-test-support.h"
#include "process-run.h"

namespace {

using namespace console_test;
using testing_support::ServerOptions;

constexpr int kRuns = 80;       // program runs, each on a job of its own
constexpr int kFirstJob = 101;  // jobs kFirstJob .. kFirstJob + kRuns - 1
constexpr int kMaxKeys = 24;    // keys in one sequence, its Enter apart
constexpr std::uint32_t kDefaultSeed = 20261213;

// The line as the editor holds it: characters (code points) and the cursor.
struct ModelLine {
    std::u32string text;
    std::size_t cursor = 0;
};

// The editor's word characters (its Ctrl-W deletes back over non-word, then word characters).
bool is_word_character(char32_t c) {
    return (c < 0x80 && std::isalnum(static_cast<int>(c)) != 0) || (c >= 0x400 && c <= 0x4ff) ||
           std::u32string_view(U"*?_-.[]~=").find(c) != std::u32string_view::npos;
}

enum class Action {
    insert,
    left,
    right,
    home,
    end,
    backspace,
    delete_under,
    ctrl_d,
    ctrl_u,
    ctrl_w,
    nothing,
};

void apply(ModelLine& line, Action action, char32_t c = 0) {
    std::u32string& text = line.text;
    std::size_t& cursor = line.cursor;
    switch (action) {
        case Action::insert:
            text.insert(cursor++, 1, c);
            break;
        case Action::left:
            cursor -= cursor > 0 ? 1 : 0;
            break;
        case Action::right:
            cursor += cursor < text.size() ? 1 : 0;
            break;
        case Action::home:
            cursor = 0;
            break;
        case Action::end:
            cursor = text.size();
            break;
        case Action::backspace:
            if (cursor > 0) {
                text.erase(--cursor, 1);
            }
            break;
        case Action::delete_under:
        case Action::ctrl_d:  // never typed on an empty line: there it ends the input
            if (cursor < text.size()) {
                text.erase(cursor, 1);
            }
            break;
        case Action::ctrl_u:
            text.erase(0, cursor);
            cursor = 0;
            break;
        case Action::ctrl_w: {
            std::size_t at = cursor;
            while (at > 0 && !is_word_character(text[at - 1])) {
                --at;
            }
            while (at > 0 && is_word_character(text[at - 1])) {
                --at;
            }
            text.erase(at, cursor - at);
            cursor = at;
            break;
        }
        case Action::nothing:
            break;
    }
}

std::string utf8(char32_t c) {
    std::string bytes;
    if (c < 0x80) {
        bytes += static_cast<char>(c);
    } else if (c < 0x800) {
        bytes += static_cast<char>(0xc0 | (c >> 6));
        bytes += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        bytes += static_cast<char>(0xe0 | (c >> 12));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        bytes += static_cast<char>(0x80 | (c & 0x3f));
    }
    return bytes;
}

std::string utf8(const std::u32string& text) {
    std::string bytes;
    for (char32_t c : text) {
        bytes += utf8(c);
    }
    return bytes;
}

struct Key {
    std::vector<std::string> forms;  // the bytes terminals send for it; one is picked
    Action action;
};

const Key kEditingKeys[] = {
    {{"\x1b[D", "\x1bOD"}, Action::left},
    {{"\x1b[C", "\x1bOC"}, Action::right},
    {{"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~", "\x01"}, Action::home},
    {{"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~", "\x05"}, Action::end},
    {{"\x7f", "\x08"}, Action::backspace},
    {{"\x1b[3~"}, Action::delete_under},
    {{"\x15"}, Action::ctrl_u},
    {{"\x17"}, Action::ctrl_w},
};

// Keys the editor does not know: function keys, modified cursor keys, the history keys, meta
// keys, a stray end of a paste, and control keys of the editor's own map.
const std::vector<std::string> kUnknownKeys = {
    "\x1b[A",
    "\x1b[B",
    "\x1bOA",
    "\x1b[15~",
    "\x1b[24~",
    "\x1b[2~",
    "\x1b[5~",
    "\x1b[6~",
    "\x1bOP",
    "\x1bOS",
    "\x1b[1;5D",
    "\x1b[1;5C",
    "\x1b[1;2H",
    "\x1b[Z",
    "\x1b[3;5~",
    "\x1b[>0c",
    "\x1b[ q",
    "\x1b"
    "b",
    "\x1b"
    "f",
    "\x1b"
    "d",
    "\x1b.",
    "\x1b\x1b[A",
    "\x1b[201~",
    "\x02",
    "\x06",
    "\x07",
    "\x0b",
    "\x0c",
    "\x0e",
    "\x0f",
    "\x10",
    "\x12",
    "\x14",
    "\x16",
    "\x18",
    "\x19",
    "\x1d",
    "\x1e",
    "\x1f",
};

const std::u32string kText =
    U"abcxyzABCQ0123456789 -.,@^+:/_=*~абвгдежзийклмнопрстуфхцчшщъыьэюяёАБЖЯ\t";

// A random source whose sequence is the same on every standard library: the raw engine only.
class Dice {
  public:
    explicit Dice(std::uint32_t seed) : engine_(seed) {}
    std::size_t below(std::size_t bound) { return engine_() % bound; }

  private:
    std::mt19937 engine_;
};

struct Sequence {
    std::string keys;  // what is typed, its Enter included
    std::string want;  // what the model stores
};

// Keys for one answer, run through the model as they are made.
Sequence make_sequence(Dice& dice) {
    Sequence sequence;
    ModelLine line;
    const std::size_t count = dice.below(kMaxKeys + 1);
    for (std::size_t made = 0; made < count; ++made) {
        const std::size_t kind = dice.below(20);
        if (kind < 8) {
            const char32_t c = kText[dice.below(kText.size())];
            sequence.keys += utf8(c);
            apply(line, Action::insert, c);
        } else if (kind < 13) {
            const Key& key = kEditingKeys[dice.below(std::size(kEditingKeys))];
            sequence.keys += key.forms[dice.below(key.forms.size())];
            apply(line, key.action);
        } else if (kind < 14 && !line.text.empty()) {
            sequence.keys += "\x04";
            apply(line, Action::ctrl_d);
        } else if (kind < 15) {
            // A paste of text: each character as if typed.
            sequence.keys += "\x1b[200~";
            for (std::size_t n = 1 + dice.below(4); n > 0; --n) {
                const char32_t c = kText[dice.below(kText.size())];
                sequence.keys += utf8(c);
                apply(line, Action::insert, c);
            }
            sequence.keys += "\x1b[201~";
        } else {
            sequence.keys += kUnknownKeys[dice.below(kUnknownKeys.size())];
        }
    }
    sequence.keys += dice.below(2) == 0 ? "\r" : "\n";
    sequence.want = utf8(line.text);
    return sequence;
}

// The job id, with keys the editor does not know between its digits.
std::string job_id_keys(Dice& dice, int job_id) {
    std::string keys;
    for (char digit : std::to_string(job_id)) {
        keys += digit;
        if (dice.below(2) == 0) {
            keys += kUnknownKeys[dice.below(kUnknownKeys.size())];
        }
    }
    return keys + "\r";
}

std::string escaped(const std::string& bytes) {
    std::ostringstream text;
    for (unsigned char byte : bytes) {
        if (byte < 0x20 || byte == 0x7f || byte == '\\') {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            text << code;
        } else {
            text << byte;
        }
    }
    return text.str();
}

std::uint32_t seed() {
    const char* given = std::getenv("TERMINAL_KEYS_SEED");
    return given != nullptr ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10))
                            : kDefaultSeed;
}

TEST(TerminalKeysProperty, WhatReachesTheServerIsWhatTheModelComputes) {
    const std::uint32_t run_seed = seed();
    SCOPED_TRACE("seed " + std::to_string(run_seed) +
                 " (TERMINAL_KEYS_SEED=" + std::to_string(run_seed) + " repeats this run)");
    std::string fixture;
    for (int job = kFirstJob; job < kFirstJob + kRuns; ++job) {
        // No job-name: each run answers five questions.
        fixture += "job\njob-id integer " + std::to_string(job) +
                   "\njob-state enum 4\ncopies integer 1\nmac-job-mac text \"s1:c1\"\n";
    }
    ServerOptions options;
    options.fixture = fixture;
    options.faults = {"Rode-Rir=status:0x0400"};  // no job is marked: the runs stay independent
    TestServer server(options);
    Dice dice(run_seed);
    int sequences = 0;
    for (int run = 0; run < kRuns; ++run) {
        const int job_id = kFirstJob + run;
        const std::string prompts[] = {
            "Enter name for job with ID " + std::to_string(job_id) + ": ",
            "Enter MAC inventory number: ",
            "Enter job owner phone: ",
            "Enter workplace ID: ",
            "Enter distribution list, addresses separated by '^': ",
        };
        std::vector<Sequence> typed;
        testing_support::ProcessOptions process;
        process.env = server.client_env();
        process.env["LC_ALL"] = "C.UTF-8";
        process.env["TERM"] = "xterm";
        process.terminal_io = true;
        testing_support::ChildProcess console({testing_support::bin_dir() + "/quillan-bin"},
                                              process);
        const std::string id_keys = job_id_keys(dice, job_id);
        std::string trace = "run " + std::to_string(run) + ", job id keys " + escaped(id_keys);
        bool typing =
            console.wait_for_output("Choose job ID to mark: ", 60) && console.type(id_keys);
        for (const std::string& prompt : prompts) {
            typed.push_back(make_sequence(dice));
            trace += "\n  " + prompt + escaped(typed.back().keys) + " -> \"" +
                     escaped(typed.back().want) + "\"";
            typing =
                typing && console.wait_for_output(prompt, 60) && console.type(typed.back().keys);
        }
        SCOPED_TRACE(trace);
        EXPECT_TRUE(typing) << "a prompt did not show";
        RunResult result = console.finish(60);
        EXPECT_EQ(255, result.status) << result.err;  // the marking request is refused

        std::vector<LoggedRequest> requests = server.requests();
        const LoggedRequest* named = nullptr;
        const LoggedRequest* detailed = nullptr;
        const std::string uri = "ipp://localhost/jobs/" + std::to_string(job_id);
        for (const LoggedRequest& request : requests) {
            const auto* job_uri = request.find("job-uri");
            if (job_uri == nullptr || job_uri->values != std::vector<std::string>{uri}) {
                continue;
            }
            if (request.operation == SET_JOB_ATTRIBUTES) {
                named = &request;
            } else if (request.operation == SET_JOB_MAC_ATTRIBUTES) {
                detailed = &request;
            }
        }
        ASSERT_NE(nullptr, named);
        ASSERT_NE(nullptr, detailed);
        const auto* name = named->find("job-name");
        ASSERT_NE(nullptr, name);
        EXPECT_EQ(std::vector<std::string>{typed[0].want}, name->values);
        EXPECT_EQ((std::vector<Attribute>{{"mac-distribution", TAG_NAME, {typed[4].want}},
                                          {"mac-inv-num", TAG_NAME, {typed[1].want}},
                                          {"mac-owner-phone", TAG_NAME, {typed[2].want}},
                                          {"mac-workplace-id", TAG_NAME, {typed[3].want}}}),
                  attributes_of_group(*detailed, GROUP_JOB));
        sequences += static_cast<int>(typed.size());
        if (HasFailure()) {
            break;  // the first run that differs says enough
        }
    }
    RecordProperty("sequences", sequences);
}

}  // namespace
