// The libcups 2.4 reader behaviours the streaming walk relies on (attribute-handover.h names
// them), checked against the library itself over messages read from memory: a library that
// changes one of them fails here, before a listing loses or mixes up a value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "attribute-handover.h"
#include "ipp-holders.h"

namespace {

struct Memory {
    std::string bytes;
    size_t offset = 0;
};

ssize_t write_memory(void* context, ipp_uchar_t* buffer, size_t length) {
    static_cast<Memory*>(context)->bytes.append(reinterpret_cast<char*>(buffer), length);
    return static_cast<ssize_t>(length);
}

ssize_t read_memory(void* context, ipp_uchar_t* buffer, size_t length) {
    auto* memory = static_cast<Memory*>(context);
    size_t count = std::min(length, memory->bytes.size() - memory->offset);
    std::memcpy(buffer, memory->bytes.data() + memory->offset, count);
    memory->offset += count;
    return static_cast<ssize_t>(count);
}

std::string encoded(ipp_t* message) {
    Memory memory;
    ipp_state_t state;
    do {
        state = ippWriteIO(&memory, write_memory, 1, nullptr, message);
    } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
    EXPECT_EQ(IPP_STATE_DATA, state);
    return memory.bytes;
}

// Answers whose attributes grow value by value past the library's steps of eight, with
// separators and collections, and a many-valued attribute first and last.
std::vector<std::string> answers() {
    std::vector<std::string> result;
    const char* many[20];
    for (int i = 0; i < 20; ++i) {
        many[i] = "value";
    }
    for (int shape = 0; shape < 4; ++shape) {
        IppHolder answer(ippNew());
        ippSetStatusCode(answer.get(), IPP_STATUS_OK);
        ippAddString(answer.get(), IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset",
                     nullptr, "utf-8");
        for (int job = 0; job < 3; ++job) {
            if (job > 0) {
                ippAddSeparator(answer.get());
            }
            if (shape == 0) {
                ippAddStrings(answer.get(), IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", 17,
                              nullptr, many);
            }
            ippAddInteger(answer.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", job + 1);
            if (shape == 1) {
                IppHolder col(ippNew());
                ippAddInteger(col.get(), IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", 21000);
                ippAddCollection(answer.get(), IPP_TAG_JOB, "media-col", col.get());
            }
            ippAddStrings(answer.get(), IPP_TAG_JOB, IPP_TAG_TEXT, "mac-job-mac", 9 + job, nullptr,
                          many);
            if (shape == 3) {
                // One text each: the same in every job, alternating, new in every job.
                static const char* const owners[] = {"alice", "bob", "bob"};
                ippAddString(answer.get(), IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr,
                             "ipp://localhost/printers/p");
                ippAddString(answer.get(), IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name",
                             nullptr, owners[job]);
                ippAddString(answer.get(), IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr,
                             ("job " + std::to_string(job)).c_str());
            }
        }
        if (shape == 2) {
            ippAddStrings(answer.get(), IPP_TAG_JOB, IPP_TAG_NAME, "job-name", 20, nullptr, many);
        }
        result.push_back(encoded(answer.get()));
    }
    return result;
}

std::string attribute_line(ipp_attribute_t* attribute) {
    char values[2048];
    ippAttributeString(attribute, values, sizeof values);
    const char* name = ippGetName(attribute);
    return std::to_string(ippGetGroupTag(attribute)) + " " + (name ? name : "-") + " " + values;
}

// 1. Not blocking, the reader comes back after each value: between two steps the message has
// gained at most one value.
TEST(LibraryReader, ComesBackAfterEachValue) {
    for (const std::string& bytes : answers()) {
        Memory memory{bytes};
        IppHolder answer(ippNew());
        int values = 0;
        int steps = 0;
        ipp_state_t state;
        do {
            state = ippReadIO(&memory, read_memory, 0, nullptr, answer.get());
            int now = 0;
            ipp_attribute_t* last = nullptr;
            for (ipp_attribute_t* a = ippFirstAttribute(answer.get()); a != nullptr;
                 a = ippNextAttribute(answer.get())) {
                now += ippGetCount(a);
                last = a;
            }
            // The reader goes on from the message's cursor: it is put back on the last one.
            for (ipp_attribute_t* a = ippFirstAttribute(answer.get()); a != last;
                 a = ippNextAttribute(answer.get())) {
            }
            EXPECT_LE(now - values, 1) << "after step " << steps;
            values = now;
            ++steps;
        } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
        EXPECT_EQ(IPP_STATE_DATA, state);
        EXPECT_GT(steps, values);
    }
}

// 2. and 3. The reader keeps pointers to the last two attributes only, and deleting any earlier
// one leaves its read alone: the handover, which deletes all others between two steps, sees
// exactly what a whole read sees. (Under ASan a pointer kept to a deleted one is reported.)
TEST(LibraryReader, DeletingAllButTheLastTwoLeavesTheReadWhole) {
    for (const std::string& bytes : answers()) {
        Memory whole_memory{bytes};
        IppHolder whole(ippNew());
        ASSERT_EQ(IPP_STATE_DATA, ippReadIO(&whole_memory, read_memory, 1, nullptr, whole.get()));
        std::vector<std::string> want;
        for (ipp_attribute_t* a = ippFirstAttribute(whole.get()); a != nullptr;
             a = ippNextAttribute(whole.get())) {
            want.push_back(attribute_line(a));
        }

        Memory memory{bytes};
        IppHolder answer(ippNew());
        std::vector<std::string> seen;
        AttributeHandover::Consumer consumer = [&seen](ipp_attribute_t* attribute) {
            seen.push_back(attribute_line(attribute));
        };
        AttributeHandover handover(answer.get(), consumer);
        ipp_state_t state;
        do {
            state = ippReadIO(&memory, read_memory, 0, nullptr, answer.get());
            if (state != IPP_STATE_ERROR) {
                handover.pass_whole(state == IPP_STATE_DATA);
            }
        } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR);
        EXPECT_EQ(IPP_STATE_DATA, state);
        EXPECT_EQ(want, seen);
        EXPECT_EQ(nullptr, ippFirstAttribute(answer.get()));
    }
}

// The keeper holds copies of a few one-text attributes, whatever an answer holds: at most
// MAX_NAMES names, no text longer than MAX_TEXT_BYTES, and none of an attribute that is not one
// text. What it keeps outlives the message it was read from.
TEST(RepeatedTextKeeper, KeepsFewSmallTexts) {
    RepeatedTextKeeper keeper;
    {
        IppHolder message(ippNew());
        std::string long_text(RepeatedTextKeeper::MAX_TEXT_BYTES + 1, 'x');
        const char* two[] = {"a", "b"};
        for (int round = 0; round < 2; ++round) {
            keeper.look_at(ippAddString(message.get(), IPP_TAG_JOB, IPP_TAG_NAME, "long", nullptr,
                                        long_text.c_str()));
            keeper.look_at(
                ippAddStrings(message.get(), IPP_TAG_JOB, IPP_TAG_NAME, "two", 2, nullptr, two));
            keeper.look_at(ippAddInteger(message.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "n", 1));
            keeper.look_at(ippAddString(message.get(), IPP_TAG_JOB, IPP_TAG_TEXTLANG,
                                        "with-language", "en", "t"));
        }
        EXPECT_EQ(0u, keeper.kept_count());
        for (size_t i = 0; i < 3 * RepeatedTextKeeper::MAX_NAMES; ++i) {
            std::string name = "name-" + std::to_string(i);
            for (const char* text : {"same", "same", "other", "other", "third"}) {
                keeper.look_at(ippAddString(message.get(), IPP_TAG_JOB, IPP_TAG_KEYWORD,
                                            name.c_str(), nullptr, text));
            }
        }
    }
    EXPECT_EQ(RepeatedTextKeeper::MAX_NAMES, keeper.kept_count());
}

}  // namespace
