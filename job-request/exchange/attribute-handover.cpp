#include "attribute-handover.h"

#include <cstring>

namespace {

// The value tags whose one value is one text of the pool and nothing else.
bool is_plain_text(ipp_tag_t tag) {
    switch (tag) {
        case IPP_TAG_TEXT:
        case IPP_TAG_NAME:
        case IPP_TAG_KEYWORD:
        case IPP_TAG_URI:
        case IPP_TAG_URISCHEME:
        case IPP_TAG_CHARSET:
        case IPP_TAG_LANGUAGE:
        case IPP_TAG_MIMETYPE:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The pool hands out one pointer per distinct text, so while an attribute of the keeper holds a
// name or a text, an equal name or text read later has that very pointer: names and kept texts
// are compared by pointer.
void RepeatedTextKeeper::look_at(ipp_attribute_t* attribute) {
    if (!is_plain_text(ippGetValueTag(attribute)) || ippGetCount(attribute) != 1) {
        return;  // most attributes of a job: numbers
    }
    const char* name = ippGetName(attribute);
    const char* text = ippGetString(attribute, 0, nullptr);
    if (name == nullptr || text == nullptr) {
        return;
    }
    Entry* entry = nullptr;
    for (Entry& candidate : entries_) {
        if (candidate.name == name) {
            entry = &candidate;
            break;
        }
    }
    if (entry != nullptr && entry->kept_text == text) {
        return;
    }
    size_t length = std::strlen(text);
    if (length > MAX_TEXT_BYTES) {
        return;
    }
    if (entry == nullptr) {
        ipp_attribute_t* copy =
            entries_.size() < MAX_NAMES ? ippCopyAttribute(kept_.get(), attribute, 0) : nullptr;
        if (copy != nullptr) {
            entries_.push_back({ippGetName(copy), copy, ippGetString(copy, 0, nullptr), {}});
        }
        return;
    }
    if (entry->last_text.size() != length ||
        std::memcmp(entry->last_text.data(), text, length) != 0) {
        entry->last_text.assign(text, length);
        return;
    }
    // A second text in a row under this name: the one worth keeping from now on.
    ipp_attribute_t* copy = ippCopyAttribute(kept_.get(), attribute, 0);
    if (copy != nullptr) {
        ippDeleteAttribute(kept_.get(), entry->kept);
        entry->kept = copy;
        entry->kept_text = ippGetString(copy, 0, nullptr);
    }
}

void AttributeHandover::pass_whole(bool answer_ended) {
    present_.clear();
    for (ipp_attribute_t* attribute = ippFirstAttribute(answer_); attribute != nullptr;
         attribute = ippNextAttribute(answer_)) {
        present_.push_back(attribute);
    }
    size_t count = present_.size();
    size_t whole = answer_ended ? count : (count > 0 ? count - 1 : 0);
    for (size_t i = handed_; i < whole; ++i) {
        consumer_(present_[i]);
    }
    size_t deleted = answer_ended ? count : (count > 2 ? count - 2 : 0);
    for (size_t i = 0; i < deleted; ++i) {
        keeper_.look_at(present_[i]);
        ippDeleteAttribute(answer_, present_[i]);
    }
    handed_ = whole - deleted;
    if (deleted < count) {
        ipp_attribute_t* attribute = ippFirstAttribute(answer_);
        while (attribute != present_.back()) {
            attribute = ippNextAttribute(answer_);
        }
    }
}
