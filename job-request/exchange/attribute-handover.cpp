#include "attribute-handover.h"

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
