// Request log lines: every byte that could break a line or a field is percent-encoded.
#include "server-log.h"

#include <cstdio>
#include <cstring>

namespace {

// Null until open_request_log succeeds; while it is null, log_request writes nothing.
FILE* log_file = nullptr;

// Letters, digits and -._~/ are kept as they are; other bytes such as space, comma, colon and =
// are written as % and two upper-case hex digits. A space becomes %20 and a comma %2C, so the
// fields and the values joined by commas stay separable.
std::string percent_encode(const char* bytes, size_t length) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::strchr("-._~/", c) != nullptr) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}

// A null text gives an empty string.
std::string percent_encode(const char* text) {
    return text == nullptr ? std::string() : percent_encode(text, std::strlen(text));
}

// One value of any other tag (date, resolution, range, collection, a tag the library does not
// know) as the library writes it. The value is put alone into an attribute of its own first:
// libcups 2.4's ippDeleteValues refuses to delete the last values of an attribute, so cutting a
// copy down would leave the values after it in the text.
std::string library_text(ipp_attribute_t* attribute, int element) {
    ipp_t* single = ippNew();
    ipp_tag_t group = ippGetGroupTag(attribute);
    const char* name = ippGetName(attribute);
    ipp_attribute_t* copy = nullptr;
    switch (ippGetValueTag(attribute)) {
        case IPP_TAG_RANGE: {
            int upper = 0;
            // ippGetRange returns the lower bound and writes the upper bound through its pointer
            // argument.
            int lower = ippGetRange(attribute, element, &upper);
            copy = ippAddRange(single, group, name, lower, upper);
            break;
        }
        case IPP_TAG_RESOLUTION: {
            int y = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            int x = ippGetResolution(attribute, element, &y, &units);
            copy = ippAddResolution(single, group, name, units, x, y);
            break;
        }
        case IPP_TAG_DATE:
            copy = ippAddDate(single, group, name, ippGetDate(attribute, element));
            break;
        case IPP_TAG_BEGIN_COLLECTION:
            copy = ippAddCollection(single, group, name, ippGetCollection(attribute, element));
            break;
        default:
            // A tag the library does not know keeps its values as texts.
            if (const char* text = ippGetString(attribute, element, nullptr)) {
                ippDelete(single);
                return percent_encode(text);
            }
            copy = ippCopyAttribute(single, attribute, 0);
            break;
    }
    // The text starts empty, so a value the library could not copy logs as nothing.
    char text[4096] = "";
    if (copy != nullptr) {
        ippAttributeString(copy, text, sizeof text);
    }
    ippDelete(single);
    return percent_encode(text);
}

std::string value_text(ipp_attribute_t* attribute, int element) {
    ipp_tag_t value_tag = ippGetValueTag(attribute);
    switch (value_tag) {
        case IPP_TAG_INTEGER:
        case IPP_TAG_ENUM:
            // Integers and enums are written as decimal numbers, with no enum names.
            return std::to_string(ippGetInteger(attribute, element));
        case IPP_TAG_BOOLEAN:
            return ippGetBoolean(attribute, element) ? "true" : "false";
        case IPP_TAG_STRING: {
            int length = 0;
            const void* data = ippGetOctetString(attribute, element, &length);
            // The octet string is encoded by its length rather than as a C string.
            return percent_encode(static_cast<const char*>(data), static_cast<size_t>(length));
        }
        case IPP_TAG_TEXTLANG:
        case IPP_TAG_NAMELANG:
        case IPP_TAG_TEXT:
        case IPP_TAG_NAME:
        case IPP_TAG_KEYWORD:
        case IPP_TAG_URI:
        case IPP_TAG_URISCHEME:
        case IPP_TAG_CHARSET:
        case IPP_TAG_LANGUAGE:
        case IPP_TAG_MIMETYPE:
        case IPP_TAG_MEMBERNAME:
            // Only the text itself is logged; the language of a with-language value is not.
            return percent_encode(ippGetString(attribute, element, nullptr));
        default:
            return library_text(attribute, element);
    }
}

// The value is masked to its low byte, so the result is always two digits.
std::string two_hex_digits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

}  // namespace

bool open_request_log(const std::string& path) {
    // Opening with "w" empties any log already at that path.
    log_file = std::fopen(path.c_str(), "w");
    if (log_file == nullptr) {
        std::fprintf(stderr, "test-print-server: cannot write the request log %s.\n", path.c_str());
        return false;
    }
    return true;
}

void log_request(const char* resource, ipp_t* request) {
    if (log_file == nullptr) {
        return;
    }
    std::string line = request_log_line(resource, request) + "\n";
    std::fwrite(line.data(), 1, line.size(), log_file);
    // Each line is flushed at once, so the log holds every request answered so far even if the
    // server is stopped without warning.
    std::fflush(log_file);
}

std::string request_log_line(const char* resource, ipp_t* request) {
    char operation[16];
    // A request with operation 0x5001 on resource /ipp and one integer job-id of 7 in the
    // operation group logs as "/ipp 0x5001 01:21:job-id=7".
    std::snprintf(operation, sizeof operation, "0x%04X", ippGetOperation(request) & 0xFFFF);
    std::string line = percent_encode(resource) + " " + operation;
    for (ipp_attribute_t* attribute = ippFirstAttribute(request); attribute != nullptr;
         attribute = ippNextAttribute(request)) {
        const char* name = ippGetName(attribute);
        if (name == nullptr) {
            continue;  // a group separator
        }
        ipp_tag_t value_tag = ippGetValueTag(attribute);
        line += " " + two_hex_digits(ippGetGroupTag(attribute)) + ":" + two_hex_digits(value_tag) +
                ":" + percent_encode(name) + "=";
        // Out-of-band values have nothing to show.
        if (value_tag >= IPP_TAG_UNSUPPORTED_VALUE && value_tag < IPP_TAG_INTEGER) {
            continue;
        }
        for (int i = 0; i < ippGetCount(attribute); ++i) {
            line += (i > 0 ? "," : "") + value_text(attribute, i);
        }
    }
    return line;
}
