// A light look at an IPP answer's bytes before the library's reader gets them: what the reader
// would accept but must not be given.
#pragma once

#include <cstddef>
#include <cstdint>

// Collections nest at most this deep in an answer we read. The library's reader recurses once per
// level and overflows the stack at several thousand; real answers nest two or three deep.
constexpr int MAX_COLLECTION_DEPTH = 64;
// An answer read whole is held whole: at most this many bytes of it. A job's attributes are a
// few kilobytes.
constexpr size_t MAX_WHOLE_ANSWER_BYTES = 16 * 1024 * 1024;
// An answer handed over attribute by attribute holds the attribute being read (all its values
// and members) until it is whole: at most this many bytes of it. A real job's attribute is a
// few kilobytes.
constexpr size_t MAX_STREAMED_ATTRIBUTE_BYTES = 1024 * 1024;

enum class ScanVerdict {
    fine,
    unknown_version,      // the major version is not 1 or 2
    other_request,        // the request-id is not the request's
    too_deep,             // collections nest deeper than MAX_COLLECTION_DEPTH
    too_large,            // more than the cap of bytes
    attribute_too_large,  // one attribute holds more than the attribute cap of bytes
    unreadable,           // outside the grammar below: a reader may walk it another way
};

// Follows the answer's tags and lengths over bytes fed in the order the reader takes them, and
// lets through only what every reader of the format walks alike, so that what it counts (the
// nesting, the bytes of an attribute) is what the reader builds:
//  - the delimiter tags 0x01 to 0x0f, at the top level only, the operation group first if at
//    all, 0x03 ending the attributes; the value tags a print server sends: out-of-band 0x10 to
//    0x1f, integer, boolean, enum, 0x30 to 0x37 (octetString to endCollection), the strings
//    0x41, 0x42 and 0x44 to 0x49, memberName 0x4a. Anything else, 0x7f (once an extension tag
//    followed by four bytes of tag, now an ordinary tag) among them, is refused;
//  - names only at the top level, member names only inside collections, begCollection and
//    endCollection in pairs, no group tag inside a collection;
//  - the lengths the reader insists on (integer and enum 4, boolean 1, dateTime 11, resolution
//    9, rangeOfInteger 8, the collection tags 0, a member name not empty, a text with language
//    whose inner lengths fit, no name or value above 32,768 bytes, no octetString above 32,767),
//    an additional value only after an attribute, of a tag the reader adds to it.
// It stops looking at the end of the attributes (the document data, if any, is not IPP). Once a
// verdict is not fine, it stays.
//
// A verdict refuses a part of the message: the header, a tag, a length, a name or a value (a text
// with language whole), the pieces the reader asks its source for one at a time. The verdict and
// the part it refuses do not depend on how the bytes are cut into feeds, so the scan may look at
// bytes the reader has not asked for yet; the caps are looked at as if fed a part at a time: bytes
// past the answer's cap refuse the part they are in, whatever else it holds, and an attribute's
// cap is looked at where each part ends.
class AnswerScan {
  public:
    // cap: the most bytes the answer may have, 0 for no cap.
    AnswerScan(int request_id, size_t cap) : request_id_(request_id), cap_(cap) {}

    ScanVerdict feed(const uint8_t* bytes, size_t count);
    // No more bytes come: the part being fed ends where it is.
    void end_of_input();
    // True when the first `bytes` bytes fed reach into the part the verdict refuses: the reader
    // may be given every byte before that part, and none of it.
    bool refuses(size_t bytes) const {
        return verdict_ != ScanVerdict::fine && bytes > refused_from_;
    }
    // A new cap (0: none) for the bytes from here on; what came before counts.
    void set_cap(size_t cap) { cap_ = cap; }
    // The most bytes one attribute at the top level may have from its tag to the last byte of
    // its last value (0: no cap).
    void set_attribute_cap(size_t cap) { attribute_cap_ = cap; }
    ScanVerdict verdict() const { return verdict_; }
    // The major and minor version of the answer, once its header has been fed.
    int major_version() const { return header_[0]; }
    int minor_version() const { return header_[1]; }
    // Once the end-of-attributes tag has been fed: the bytes of the message up to and with it.
    bool ended() const { return step_ == Step::data; }
    size_t message_bytes() const { return message_bytes_; }
    // The deepest nesting of collections seen so far.
    int deepest() const { return deepest_; }

  private:
    enum class Step {
        header,
        tag,
        name_length,
        name,
        value_length,
        value,
        language_length,
        language,
        text_length,
        data,
    };
    void take(uint8_t byte);
    void end_of_length();
    void give(ScanVerdict verdict) {
        verdict_ = verdict;
        refused_from_ = part_start_;
    }
    void refuse() { give(ScanVerdict::unreadable); }
    void refuse_text_later(size_t rest);
    void rest_of_text(size_t rest);
    void end_part();
    void end_of_name_length();
    void end_of_value_length();
    bool add_value();

    int request_id_;
    size_t cap_;
    size_t attribute_cap_ = 0;
    size_t position_ = 0;    // bytes walked (those fed less the document data)
    size_t part_start_ = 0;  // where the part being walked began
    size_t refused_from_ = 0;
    ScanVerdict verdict_ = ScanVerdict::fine;
    // Found inside a text with language, given where the text ends: a reader that is given the
    // text takes it whole, and bytes of it past the cap refuse it as too large first.
    ScanVerdict refused_text_ = ScanVerdict::fine;
    Step step_ = Step::header;
    uint8_t header_[8] = {};
    size_t got_ = 0;         // bytes of the current field so far
    uint32_t field_ = 0;     // the current number being read, big-endian
    size_t left_ = 0;        // bytes of the name, value or language still to skip
    size_t value_left_ = 0;  // bytes of a text with language not yet walked
    uint8_t tag_ = 0;        // the tag of the value being read
    size_t name_length_ = 0;
    bool group_seen_ = false;
    bool attribute_open_ = false;  // a top-level attribute is being read
    size_t attribute_start_ = 0;   // where it began
    size_t message_bytes_ = 0;
    int depth_ = 0;
    int deepest_ = 0;
    // Per level (0: the message, then each open collection): the value tag the reader keeps
    // for the attribute being read there, as its additional values may change it; NO_ATTRIBUTE
    // before the first, MEMBER_NAMED between a member name and the member's first value.
    uint8_t current_[MAX_COLLECTION_DEPTH + 1] = {};
};
