#include "answer-scan.h"

#include <algorithm>

namespace {

constexpr uint8_t NO_ATTRIBUTE = 0x00;
constexpr uint8_t MEMBER_NAMED = 0x01;

constexpr uint8_t TAG_OPERATION = 0x01;
constexpr uint8_t TAG_END = 0x03;
constexpr uint8_t TAG_FIRST_VALUE = 0x10;
constexpr uint8_t TAG_NO_VALUE = 0x13;
constexpr uint8_t TAG_LAST_TEXT_OUT_OF_BAND = 0x16;  // 0x10 to here with a value read as text
constexpr uint8_t TAG_INTEGER = 0x21;
constexpr uint8_t TAG_BOOLEAN = 0x22;
constexpr uint8_t TAG_ENUM = 0x23;
constexpr uint8_t TAG_OCTET_STRING = 0x30;
constexpr uint8_t TAG_DATE = 0x31;
constexpr uint8_t TAG_RESOLUTION = 0x32;
constexpr uint8_t TAG_RANGE = 0x33;
constexpr uint8_t TAG_BEGIN_COLLECTION = 0x34;
constexpr uint8_t TAG_TEXT_WITH_LANGUAGE = 0x35;
constexpr uint8_t TAG_NAME_WITH_LANGUAGE = 0x36;
constexpr uint8_t TAG_END_COLLECTION = 0x37;
constexpr uint8_t TAG_TEXT = 0x41;
constexpr uint8_t TAG_NAME = 0x42;
constexpr uint8_t TAG_RESERVED_STRING = 0x43;
constexpr uint8_t TAG_KEYWORD = 0x44;
constexpr uint8_t TAG_MIME_TYPE = 0x49;
constexpr uint8_t TAG_MEMBER_NAME = 0x4a;

// The reader takes names and values of up to this many bytes, octetStrings one fewer.
constexpr uint32_t MAX_FIELD_BYTES = 32768;
// A text with language names a language of fewer bytes than this.
constexpr uint32_t LANGUAGE_BYTES_BELOW = 64;

bool sent_by_servers(uint8_t tag) {
    return (tag >= TAG_FIRST_VALUE && tag <= 0x1f) || (tag >= TAG_INTEGER && tag <= TAG_ENUM) ||
           (tag >= TAG_OCTET_STRING && tag <= TAG_END_COLLECTION) ||
           (tag >= TAG_TEXT && tag <= TAG_MEMBER_NAME && tag != TAG_RESERVED_STRING);
}

bool is_string(uint8_t tag) {
    return tag == TAG_TEXT_WITH_LANGUAGE || tag == TAG_NAME_WITH_LANGUAGE ||
           (tag >= TAG_TEXT && tag <= TAG_MIME_TYPE);
}

// The length the reader insists on for a value of the tag; false when it refuses this one.
bool length_fits(uint8_t tag, uint32_t length) {
    switch (tag) {
        case TAG_INTEGER:
        case TAG_ENUM:
            return length == 4;
        case TAG_BOOLEAN:
            return length == 1;
        case TAG_DATE:
            return length == 11;
        case TAG_RESOLUTION:
            return length == 9;
        case TAG_RANGE:
            return length == 8;
        case TAG_BEGIN_COLLECTION:
        case TAG_END_COLLECTION:
            return length == 0;
        case TAG_MEMBER_NAME:
            return length > 0 && length <= MAX_FIELD_BYTES;
        case TAG_TEXT_WITH_LANGUAGE:
        case TAG_NAME_WITH_LANGUAGE:
            return length >= 4 && length <= MAX_FIELD_BYTES;
        case TAG_OCTET_STRING:
            return length < MAX_FIELD_BYTES;
        default:
            return length <= MAX_FIELD_BYTES;
    }
}

}  // namespace

// A value with an empty name adds to the attribute being read at this level. The reader takes
// it only as its rules for sets allow, and may change the attribute's tag as it does; of those
// changes, the scan follows keyword and name (either way), integer and rangeOfInteger, and a
// string set turned into no-value, and refuses the rest (the promotions to a text or name with
// language), which no server sends.
bool AnswerScan::add_value() {
    uint8_t& current = current_[depth_];
    if (current == NO_ATTRIBUTE) {
        return false;
    }
    if (current == MEMBER_NAMED || current == tag_) {
        current = tag_;
        return true;
    }
    if (is_string(current)) {
        if (tag_ == TAG_NO_VALUE) {
            current = tag_;
            return true;
        }
        if (tag_ == TAG_NAME && current == TAG_KEYWORD) {
            current = TAG_NAME;
            return true;
        }
        return tag_ == TAG_KEYWORD && (current == TAG_NAME || current == TAG_NAME_WITH_LANGUAGE);
    }
    if (current == TAG_INTEGER && tag_ == TAG_RANGE) {
        current = TAG_RANGE;
        return true;
    }
    return current == TAG_RANGE && tag_ == TAG_INTEGER;
}

void AnswerScan::end_of_name_length() {
    name_length_ = field_;
    if (name_length_ > MAX_FIELD_BYTES) {
        return refuse();
    }
    uint8_t& current = current_[depth_];
    if (depth_ > 0) {
        // In a collection: no names; a member name starts a member, which must have a value
        // before the next member or the collection's end.
        if (name_length_ > 0 ||
            ((tag_ == TAG_MEMBER_NAME || tag_ == TAG_END_COLLECTION) && current == MEMBER_NAMED)) {
            return refuse();
        }
        if (tag_ == TAG_MEMBER_NAME) {
            current = MEMBER_NAMED;
        } else if (tag_ != TAG_END_COLLECTION && !add_value()) {
            return refuse();
        }
    } else if (tag_ == TAG_MEMBER_NAME || tag_ == TAG_END_COLLECTION) {
        return refuse();
    } else if (name_length_ > 0) {
        current = tag_;
        attribute_open_ = true;
        attribute_start_ = position_ - 3;  // the tag and the name length
    } else if (!add_value()) {
        return refuse();
    }
    left_ = name_length_;
    step_ = left_ > 0 ? Step::name : Step::value_length;
}

void AnswerScan::end_of_value_length() {
    uint32_t length = field_;
    if (!length_fits(tag_, length)) {
        return refuse();
    }
    if (tag_ <= TAG_LAST_TEXT_OUT_OF_BAND && length > 0) {
        current_[depth_] = TAG_TEXT;  // the reader keeps such a value as a text
    }
    step_ = Step::tag;
    switch (tag_) {
        case TAG_BEGIN_COLLECTION:
            if (++depth_ > MAX_COLLECTION_DEPTH) {
                return give(ScanVerdict::too_deep);
            }
            deepest_ = depth_ > deepest_ ? depth_ : deepest_;
            current_[depth_] = NO_ATTRIBUTE;
            return;
        case TAG_END_COLLECTION:
            --depth_;
            return;
        case TAG_TEXT_WITH_LANGUAGE:
        case TAG_NAME_WITH_LANGUAGE:
            value_left_ = length;
            step_ = Step::language_length;
            return;
        default:
            left_ = length;
            if (left_ > 0) {
                step_ = Step::value;
            }
            return;
    }
}

// Where the reader's read of a part would end: what was found inside a text with language, then
// the attribute's cap, as a scan fed one part at a time would look at them.
inline void AnswerScan::end_part() {
    if (refused_text_ != ScanVerdict::fine && verdict_ == ScanVerdict::fine) {
        give(refused_text_);
    }
    if (attribute_open_ && attribute_cap_ != 0 && position_ - attribute_start_ > attribute_cap_ &&
        verdict_ == ScanVerdict::fine) {
        give(ScanVerdict::attribute_too_large);
    }
    part_start_ = position_;
}

// The text with language is one part: the rest of it is walked over, and the verdict given
// where it ends.
void AnswerScan::refuse_text_later(size_t rest) {
    refused_text_ = ScanVerdict::unreadable;
    rest_of_text(rest);
}

void AnswerScan::rest_of_text(size_t rest) {
    left_ = rest;
    step_ = Step::value;
    if (left_ == 0) {
        step_ = Step::tag;
        end_part();
    }
}

// A length of two bytes is whole in field_.
inline void AnswerScan::end_of_length() {
    switch (step_) {
        case Step::name_length:
            end_of_name_length();
            end_part();
            break;
        case Step::value_length:
            end_of_value_length();
            end_part();
            break;
        case Step::language_length:
            // The reader wants the language and the text's length inside the value.
            value_left_ -= 2;
            if (field_ >= LANGUAGE_BYTES_BELOW || field_ + 2 > value_left_) {
                refuse_text_later(value_left_);
                break;
            }
            value_left_ -= field_;
            left_ = field_;
            step_ = left_ > 0 ? Step::language : Step::text_length;
            break;
        default:  // text_length
            value_left_ -= 2;
            if (field_ > value_left_) {
                refuse_text_later(value_left_);
                break;
            }
            rest_of_text(value_left_);
            break;
    }
    field_ = 0;
}

// One byte of the header, of a tag or of a length.
inline void AnswerScan::take(uint8_t byte) {
    ++position_;
    switch (step_) {
        case Step::header:
            header_[got_++] = byte;
            if (got_ < sizeof header_) {
                return;
            }
            got_ = 0;
            if (header_[0] != 1 && header_[0] != 2) {
                give(ScanVerdict::unknown_version);
            } else if (((uint32_t{header_[4]} << 24) | (uint32_t{header_[5]} << 16) |
                        (uint32_t{header_[6]} << 8) | header_[7]) !=
                       static_cast<uint32_t>(request_id_)) {
                give(ScanVerdict::other_request);
            }
            step_ = Step::tag;
            return end_part();
        case Step::tag:
            if (byte < TAG_FIRST_VALUE) {
                // A delimiter: only at the top level, where it ends the attribute being read.
                if (depth_ > 0 || byte == 0 || (byte == TAG_OPERATION && group_seen_)) {
                    return refuse();
                }
                group_seen_ = true;
                attribute_open_ = false;
                current_[0] = NO_ATTRIBUTE;
                if (byte == TAG_END) {
                    step_ = Step::data;
                    message_bytes_ = position_;
                }
                return end_part();
            }
            if (!sent_by_servers(byte)) {
                return refuse();
            }
            tag_ = byte;
            step_ = Step::name_length;
            return end_part();
        case Step::name_length:
        case Step::value_length:
        case Step::language_length:
        case Step::text_length:
            field_ = (field_ << 8) | byte;
            if (++got_ < 2) {
                return;
            }
            got_ = 0;
            return end_of_length();
        case Step::name:
        case Step::value:
        case Step::language:  // skipped by feed
        case Step::data:
            return;
    }
}

ScanVerdict AnswerScan::feed(const uint8_t* bytes, size_t count) {
    const uint8_t* at = bytes;
    const uint8_t* end = bytes + count;
    while (at != end && step_ != Step::data && verdict_ == ScanVerdict::fine) {
        auto available = static_cast<size_t>(end - at);
        if (cap_ != 0) {
            // A byte past the cap refuses the part it is in before anything else in that part.
            if (position_ >= cap_) {
                give(ScanVerdict::too_large);
                break;
            }
            available = std::min(available, cap_ - position_);
        }
        switch (step_) {
            case Step::name:
            case Step::value:
            case Step::language: {
                // Names and values are skipped whole: the scan costs little per byte of text.
                size_t skipped = std::min(left_, available);
                at += skipped;
                position_ += skipped;
                left_ -= skipped;
                if (left_ == 0) {
                    if (step_ == Step::language) {
                        step_ = Step::text_length;  // inside the text with language
                    } else {
                        step_ = step_ == Step::name ? Step::value_length : Step::tag;
                        end_part();
                    }
                }
                break;
            }
            case Step::name_length:
            case Step::value_length:
            case Step::language_length:
            case Step::text_length:
                // Both bytes of a length at once when they are there, as they nearly always are.
                if (got_ == 0 && available >= 2) {
                    field_ = (uint32_t{at[0]} << 8) | at[1];
                    at += 2;
                    position_ += 2;
                    end_of_length();
                    break;
                }
                take(*at++);
                break;
            default:
                take(*at++);
                break;
        }
    }
    return verdict_;
}

void AnswerScan::end_of_input() {
    if (position_ != part_start_) {
        end_part();
    }
}
