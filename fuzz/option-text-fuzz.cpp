// vesker's option texts: the checks that a text is read whole and that each value is stored as
// typed, and the encoding of what passes them, over any texts a script may give.
#include <cups/cups.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "option-text.h"
#include "printable-check.h"
#include "vocabulary.h"

namespace {

// The input's lines are the texts, as the arguments of one command line (none holds a NUL).
std::vector<std::string> texts_of(const uint8_t* data, size_t size) {
    std::vector<std::string> texts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            texts.emplace_back();
        } else if (data[i] != '\0') {
            texts.back().push_back(static_cast<char>(data[i]));
        }
    }
    return texts;
}

// A decimal number as typed, read apart from the checks: strtoll over the whole text.
long long number_of(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    long long number = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0) {
        std::abort();  // the checks passed a value that is no number
    }
    return number;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

// Every value the encoder stores as a number is the number typed: the promise of the checks.
void check_stored_as_typed(const cups_option_t& option) {
    IppHolder request(ippNewRequest(OP_SET_JOB_ATTRIBUTES));
    cupsEncodeOptions(request.get(), 1, const_cast<cups_option_t*>(&option));
    for (ipp_attribute_t* attribute = ippFirstAttribute(request.get()); attribute != nullptr;
         attribute = ippNextAttribute(request.get())) {
        ipp_tag_t tag = ippGetValueTag(attribute);
        if (tag != IPP_TAG_INTEGER && tag != IPP_TAG_ENUM && tag != IPP_TAG_RANGE) {
            continue;
        }
        std::vector<std::string> parts = split(option.value, ',');
        if (ippGetCount(attribute) != static_cast<int>(parts.size()) && parts.size() > 1) {
            std::abort();
        }
        for (int i = 0; i < ippGetCount(attribute); ++i) {
            const std::string& part = parts[static_cast<size_t>(i)];
            if (tag != IPP_TAG_RANGE) {
                if (ippGetInteger(attribute, i) != number_of(part)) {
                    std::abort();
                }
                continue;
            }
            int upper = 0;
            int lower = ippGetRange(attribute, i, &upper);
            std::vector<std::string> ends = split(part, '-');
            if (ends.size() > 2 || lower != number_of(ends.front()) ||
                upper != number_of(ends.back())) {
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    use_utf8_decoder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OptionList options;
    std::optional<std::string> problem = option_texts_problem(texts_of(data, size), options);
    if (problem) {
        // The message names what was typed, masked: it can never drive the terminal.
        check_printable(*problem);
        return 0;
    }
    for (int i = 0; i < options.count(); ++i) {
        check_stored_as_typed(options.options()[i]);
    }
    return 0;
}
