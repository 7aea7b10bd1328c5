#include "answer-scan.h"

namespace {

constexpr uint32_t TAG_END = 0x03;          // end-of-attributes-tag
constexpr uint32_t TAG_FIRST_VALUE = 0x10;  // below: delimiter (group) tags
constexpr uint32_t TAG_EXTENSION = 0x7f;    // four more bytes hold the tag
constexpr uint32_t TAG_BEGIN_COLLECTION = 0x34;
constexpr uint32_t TAG_END_COLLECTION = 0x37;

}  // namespace

// The reader's walk, as far as nesting goes: a group tag is one byte; an attribute is its tag
// (or 0x7f and four bytes of tag), two bytes of name length, the name, two bytes of value
// length and the value. A begCollection value opens a level, an endCollection closes one. The
// count is never lowered by anything else, so that a stream the reader takes in some other way
// can only look deeper than it is, never shallower: an end-of-attributes tag inside a collection
// does not end the look, and a group tag there is one byte as anywhere else.
inline void AnswerScan::take(uint8_t byte) {
    switch (step_) {
        case Step::header:
            header_[got_++] = byte;
            if (got_ < sizeof header_) {
                return;
            }
            if (header_[0] != 1 && header_[0] != 2) {
                verdict_ = ScanVerdict::unknown_version;
            } else if (((uint32_t{header_[4]} << 24) | (uint32_t{header_[5]} << 16) |
                        (uint32_t{header_[6]} << 8) | header_[7]) !=
                       static_cast<uint32_t>(request_id_)) {
                verdict_ = ScanVerdict::other_request;
            }
            step_ = Step::tag;
            return;
        case Step::tag:
            if (byte == TAG_END && depth_ == 0) {
                step_ = Step::data;
            } else if (byte == TAG_EXTENSION) {
                step_ = Step::extension;
                got_ = 0;
                field_ = 0;
            } else if (byte >= TAG_FIRST_VALUE) {
                tag_ = byte;
                step_ = Step::name_length;
                got_ = 0;
                field_ = 0;
            }
            return;
        case Step::extension:
            field_ = (field_ << 8) | byte;
            if (++got_ == 4) {
                tag_ = field_;
                step_ = Step::name_length;
                got_ = 0;
                field_ = 0;
            }
            return;
        case Step::name_length:
        case Step::value_length:
            field_ = (field_ << 8) | byte;
            if (++got_ < 2) {
                return;
            }
            left_ = field_;
            got_ = 0;
            field_ = 0;
            if (step_ == Step::name_length) {
                step_ = left_ > 0 ? Step::name : Step::value_length;
                return;
            }
            if (tag_ == TAG_BEGIN_COLLECTION && ++depth_ > MAX_COLLECTION_DEPTH) {
                verdict_ = ScanVerdict::too_deep;
                return;
            }
            if (tag_ == TAG_END_COLLECTION && depth_ > 0) {
                --depth_;
            }
            step_ = left_ > 0 ? Step::value : Step::tag;
            return;
        case Step::name:
        case Step::value:  // skipped by feed
        case Step::data:
            return;
    }
}

ScanVerdict AnswerScan::feed(const uint8_t* bytes, size_t count) {
    if (verdict_ != ScanVerdict::fine) {
        return verdict_;
    }
    total_ += count;
    if (cap_ != 0 && total_ > cap_) {
        return verdict_ = ScanVerdict::too_large;
    }
    size_t i = 0;
    while (i < count && step_ != Step::data && verdict_ == ScanVerdict::fine) {
        if (step_ == Step::name || step_ == Step::value) {
            // Names and values are skipped whole: the scan costs little per byte of text.
            size_t skipped = left_ < count - i ? left_ : count - i;
            i += skipped;
            left_ -= skipped;
            if (left_ == 0) {
                step_ = step_ == Step::name ? Step::value_length : Step::tag;
            }
            continue;
        }
        take(bytes[i++]);
    }
    return verdict_;
}
