// vesker's option texts, by round trip: for every text the checks accept, each value the
// library's encoder puts on the wire, rendered back, is the typed value in canonical form
// (booleans as true/false, numbers without a sign or leading zeros, ranges and resolutions
// whole), at any depth of collections. The canonical forms are worked out here from the typed
// text alone, apart from the checks, so that a check that lets through what the encoder
// misreads is caught by what the encoder made of it.
#include <cups/cups.h>
#include <strings.h>

#include <climits>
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

[[noreturn]] void wrong() {
    std::abort();  // the checks passed a value that did not reach the wire as typed
}

// Digits without their leading zeros ("0" for all zeros); aborts on anything but digits.
std::string canonical_digits(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        wrong();
    }
    std::size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
}

// A decimal number as typed, with or without a sign, in canonical form.
std::string canonical_number(const std::string& text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        std::string digits = canonical_digits(text.substr(1));
        return text[0] == '-' && digits != "0" ? "-" + digits : digits;
    }
    return canonical_digits(text);
}

std::string canonical_boolean(const std::string& text) {
    for (const char* word : {"true", "yes", "on"}) {
        if (strcasecmp(text.c_str(), word) == 0) {
            return "true";
        }
    }
    for (const char* word : {"false", "no", "off"}) {
        if (strcasecmp(text.c_str(), word) == 0) {
            return "false";
        }
    }
    wrong();
}

// "a-b", "a" (a-a), "a-" (a to the largest number), "-b" (1 to b).
std::string canonical_range(const std::string& text) {
    std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        std::string number = canonical_digits(text);
        return number + "-" + number;
    }
    std::string lower = text.substr(0, dash);
    std::string upper = text.substr(dash + 1);
    return (lower.empty() ? "1" : canonical_digits(lower)) + "-" +
           (upper.empty() ? std::to_string(INT_MAX) : canonical_digits(upper));
}

// "N" or "NxM", then the unit: "NxMdpi" or "NxMdpcm".
std::string canonical_resolution(const std::string& text) {
    std::size_t unit = text.find_first_not_of("0123456789x");
    if (unit == std::string::npos) {
        wrong();
    }
    std::string units = text.substr(unit);
    if (strcasecmp(units.c_str(), "dpi") != 0 && strcasecmp(units.c_str(), "dpcm") != 0) {
        wrong();
    }
    std::string numbers = text.substr(0, unit);
    std::size_t times = numbers.find('x');
    std::string across = canonical_digits(numbers.substr(0, times));
    std::string down =
        times == std::string::npos ? across : canonical_digits(numbers.substr(times + 1));
    return across + "x" + down + (units.size() == 3 ? "dpi" : "dpcm");
}

void check_collection(ipp_t* collection, const std::string& typed);

// Every value of the encoded attribute against the typed value it came from.
void check_attribute(ipp_attribute_t* attribute, const std::string& typed) {
    ipp_tag_t tag = ippGetValueTag(attribute);
    std::vector<std::string> parts = encoder_parts(typed, ippGetCount(attribute));
    if (static_cast<int>(parts.size()) != ippGetCount(attribute)) {
        wrong();
    }
    for (int i = 0; i < ippGetCount(attribute); ++i) {
        const std::string& part = parts[static_cast<size_t>(i)];
        std::string sent;
        std::string want;
        switch (tag) {
            case IPP_TAG_INTEGER:
            case IPP_TAG_ENUM:
                sent = std::to_string(ippGetInteger(attribute, i));
                want = canonical_number(part);
                break;
            case IPP_TAG_BOOLEAN:
                sent = ippGetBoolean(attribute, i) ? "true" : "false";
                want = canonical_boolean(part);
                break;
            case IPP_TAG_RANGE: {
                int upper = 0;
                int lower = ippGetRange(attribute, i, &upper);
                sent = std::to_string(lower) + "-" + std::to_string(upper);
                want = canonical_range(part);
                break;
            }
            case IPP_TAG_RESOLUTION: {
                int down = 0;
                ipp_res_t units = IPP_RES_PER_INCH;
                int across = ippGetResolution(attribute, i, &down, &units);
                sent = std::to_string(across) + "x" + std::to_string(down) +
                       (units == IPP_RES_PER_CM ? "dpcm" : "dpi");
                want = canonical_resolution(part);
                break;
            }
            case IPP_TAG_BEGIN_COLLECTION:
                check_collection(ippGetCollection(attribute, i), part);
                continue;
            default:
                continue;  // a text is stored as the text it is
        }
        if (sent != want) {
            wrong();
        }
    }
}

// The members of a collection as the encoder parsed them from the typed value.
void check_collection(ipp_t* collection, const std::string& typed) {
    OptionList members;
    members.parse(typed.c_str());
    for (ipp_attribute_t* member = ippFirstAttribute(collection); member != nullptr;
         member = ippNextAttribute(collection)) {
        const char* value = cupsGetOption(ippGetName(member), members.count(), members.options());
        if (value == nullptr) {
            wrong();  // a member that nobody typed
        }
        check_attribute(member, value);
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
    // Encoded as vesker's request is.
    IppHolder request(ippNew());
    ippSetOperation(request.get(), OP_SET_JOB_ATTRIBUTES);
    cupsEncodeOptions(request.get(), options.count(), options.options());
    for (ipp_attribute_t* attribute = ippFirstAttribute(request.get()); attribute != nullptr;
         attribute = ippNextAttribute(request.get())) {
        const char* typed =
            cupsGetOption(ippGetName(attribute), options.count(), options.options());
        if (typed == nullptr) {
            wrong();
        }
        check_attribute(attribute, typed);
    }
    return 0;
}
