#include "option-text.h"

#include <cups/cups.h>
#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "answer-scan.h"
#include "attribute-text.h"
#include "messages.h"
#include "request-exchange.h"
#include "vocabulary.h"

namespace {

// The blanks of the library's option parser.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

enum class Unreadable { none, open_quote, open_brace, no_name, too_deep };

// The walk of the library's parser (cupsParseOptions of libcups 2.4) over the text, keeping
// only where it would read past the end or stop early, and the names it finds alone (without
// "=", which the parser turns into a boolean option). Inside a value, a quote opens a quoted
// part where it begins a part (after the "=" or after another part), a brace a collection,
// anything else a plain part up to the next blank; a backslash keeps the next byte. Collections
// nested deeper than an answer may nest them are refused before the encoder, which recurses
// once per level and parses the rest of the text again at each, is given them.
Unreadable walk_option_text(const char* at, std::vector<std::string>& names_alone) {
    std::size_t length = std::strlen(at);
    const char* end = at + length;
    // The parser drops the braces around a whole text that is one collection.
    if (length > 1 && at[0] == '{' && at[length - 1] == '}') {
        ++at;
        --end;
    }
    while (at < end && is_blank(*at)) {
        ++at;
    }
    while (at < end) {
        const char* name = at;
        while (at < end && !is_blank(*at) && *at != '=') {
            ++at;
        }
        if (at == name) {
            return Unreadable::no_name;
        }
        const char* name_end = at;
        while (at < end && is_blank(*at)) {
            ++at;
        }
        if (at == end || *at != '=') {
            names_alone.emplace_back(name, name_end);
            continue;
        }
        ++at;
        while (at < end && !is_blank(*at)) {
            if (*at == ',') {
                ++at;
            } else if (*at == '\'' || *at == '"') {
                char quote = *at++;
                while (at < end && *at != quote) {
                    at += (*at == '\\' && at + 1 < end) ? 2 : 1;
                }
                if (at == end) {
                    return Unreadable::open_quote;
                }
                ++at;
            } else if (*at == '{') {
                int depth = 0;
                for (; at < end; ++at) {
                    if (*at == '{' && ++depth > MAX_COLLECTION_DEPTH) {
                        return Unreadable::too_deep;
                    } else if (*at == '}' && --depth == 0) {
                        ++at;
                        break;
                    } else if (*at == '\\' && at + 1 < end) {
                        ++at;
                    }
                }
                if (depth > 0) {
                    return Unreadable::open_brace;
                }
            } else {
                while (at < end && !is_blank(*at)) {
                    at += (*at == '\\' && at + 1 < end) ? 2 : 1;
                }
            }
        }
        while (at < end && is_blank(*at)) {
            ++at;
        }
    }
    return Unreadable::none;
}

// A text of ours with the user's texts filled in, masked so that none can drive the terminal.
std::string formatted(const char* format, const std::string& first,
                      const std::string& second = "") {
    std::string a = printable_text(first.c_str());
    std::string b = printable_text(second.c_str());
    int size = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, format, a.c_str(), b.c_str());
    return text;
}

bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Decimal digits only, read as a number up to `most`; none when the digits give more.
std::optional<long long> digits_value(const std::string& text, long long most) {
    if (!all_digits(text)) {
        return std::nullopt;
    }
    long long value = 0;
    for (char digit : text) {
        value = value * 10 + (digit - '0');
        if (value > most) {
            return std::nullopt;
        }
    }
    return value;
}

// A whole decimal number within 32 bits, with or without a sign: what strtol reads whole.
bool is_whole_number(const std::string& text) {
    bool negative = !text.empty() && text[0] == '-';
    bool signed_text = !text.empty() && (text[0] == '-' || text[0] == '+');
    long long most = negative ? static_cast<long long>(INT_MAX) + 1 : INT_MAX;
    return digits_value(signed_text ? text.substr(1) : text, most).has_value();
}

// The forms of a range the encoder reads: "a-b", "a" for a-a, "a-" from a to the largest
// number, "-b" from 1 to b; each end digits only, the lower first (the library refuses to store
// a range the other way round, and leaves 0-0 in its place).
bool is_range(const std::string& text) {
    std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        return digits_value(text, INT_MAX).has_value();
    }
    std::string lower_text = text.substr(0, dash);
    std::string upper_text = text.substr(dash + 1);
    if (lower_text.empty() && upper_text.empty()) {
        return false;
    }
    std::optional<long long> lower = lower_text.empty() ? 1 : digits_value(lower_text, INT_MAX);
    std::optional<long long> upper =
        upper_text.empty() ? INT_MAX : digits_value(upper_text, INT_MAX);
    return lower && upper && *lower <= *upper;
}

bool is_boolean(const std::string& text) {
    for (const char* word : {"true", "false", "yes", "no", "on", "off"}) {
        if (strcasecmp(text.c_str(), word) == 0) {
            return true;
        }
    }
    return false;
}

// "600dpi", "118dpcm", "600x300dpi": numbers the library stores (1 and more) and a unit it
// reads as it was meant; without a unit, or with another, it assumes dots per inch.
bool is_resolution(const std::string& text) {
    std::size_t unit = text.find_first_not_of("0123456789x");
    if (unit == std::string::npos) {
        return false;
    }
    std::string units = text.substr(unit);
    if (strcasecmp(units.c_str(), "dpi") != 0 && strcasecmp(units.c_str(), "dpcm") != 0) {
        return false;
    }
    std::string numbers = text.substr(0, unit);
    std::size_t times = numbers.find('x');
    std::vector<std::string> sides = {numbers.substr(0, times)};
    if (times != std::string::npos) {
        sides.push_back(numbers.substr(times + 1));
    }
    for (const std::string& side : sides) {
        std::optional<long long> value = digits_value(side, INT_MAX);
        if (!value || *value < 1) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> collection_text_problem(const std::string& text);

// The encoder is asked how it types the option: it alone decides, by the option's name and,
// for names it does not know, by the value. At the top, the probe is encoded as
// Set-Job-Attributes, as every request of option texts is; inside a collection, as the encoder
// encodes a collection's members.
enum class Place { request, collection };

IppHolder encoded_alone(const char* name, const char* value, Place place) {
    IppHolder probe(ippNew());
    OptionList option;
    option.add(name, value);
    if (place == Place::request) {
        ippSetOperation(probe.get(), OP_SET_JOB_ATTRIBUTES);
        cupsEncodeOptions(probe.get(), option.count(), option.options());
    } else {
        cupsEncodeOptions2(probe.get(), option.count(), option.options(), IPP_TAG_JOB);
    }
    return probe;
}

std::optional<std::string> value_problem(const char* name, const char* value, Place place) {
    IppHolder probe = encoded_alone(name, value, place);
    ipp_attribute_t* encoded = ippFirstAttribute(probe.get());
    if (encoded == nullptr) {
        return std::nullopt;  // not sent at all
    }
    ipp_tag_t tag = ippGetValueTag(encoded);
    for (const std::string& part : encoder_parts(value, ippGetCount(encoded))) {
        switch (tag) {
            case IPP_TAG_INTEGER:
            case IPP_TAG_ENUM:
                if (!is_whole_number(part)) {
                    // TRANSLATORS: the option's name and value as given, e.g. copies=abc.
                    return formatted(_("%s=%s: not a whole number from -2147483648 to 2147483647"),
                                     name, value);
                }
                break;
            case IPP_TAG_RANGE:
                if (!is_range(part)) {
                    // TRANSLATORS: the option's name and value as given, e.g. page-ranges=1-x;
                    // a-b, a-, -b and a are the forms of a range, keep them as they are.
                    return formatted(_("%s=%s: not a range a-b, a-, -b or a of whole numbers, "
                                       "0 <= a <= b <= 2147483647"),
                                     name, value);
                }
                break;
            case IPP_TAG_BOOLEAN:
                if (!is_boolean(part)) {
                    // TRANSLATORS: the option's name and value as given, e.g. fit-to-page=maybe;
                    // the six words are what the option takes, keep them as they are.
                    return formatted(_("%s=%s: not true, false, yes, no, on or off"), name, value);
                }
                break;
            case IPP_TAG_RESOLUTION:
                if (!is_resolution(part)) {
                    // TRANSLATORS: the option's name and value as given, e.g.
                    // printer-resolution=abc; the examples are what the option takes, keep them.
                    return formatted(
                        _("%s=%s: not a resolution such as 600dpi, 118dpcm or 600x300dpi"), name,
                        value);
                }
                break;
            case IPP_TAG_BEGIN_COLLECTION:
                if (auto problem = collection_text_problem(part)) {
                    return problem;
                }
                break;
            default:
                return std::nullopt;  // stored as the text it is
        }
    }
    return std::nullopt;
}

// A name alone is a boolean option to the parser: "copies" is copies=true, "nocopies"
// copies=false. Where the encoder would not take that as a boolean, a value was forgotten.
std::optional<std::string> name_alone_problem(const std::string& name, Place place) {
    bool negated = strncasecmp(name.c_str(), "no", 2) == 0;
    const char* option_name = name.c_str() + (negated ? 2 : 0);
    if (value_problem(option_name, negated ? "false" : "true", place)) {
        // TRANSLATORS: %s is the option's name as given, e.g. copies (the text held no "=").
        return formatted(_("%s: needs a value, as in %s=value"), name, name);
    }
    return std::nullopt;
}

// One text, read whole by the parser, with no name alone that needed a value.
std::optional<std::string> text_problem(const std::string& text, Place place) {
    std::vector<std::string> names_alone;
    switch (walk_option_text(text.c_str(), names_alone)) {
        case Unreadable::none:
            break;
        case Unreadable::open_quote:
            // TRANSLATORS: %s is the option text as it was given (name=value ...).
            return formatted(_("%s: a quote is not closed"), text);
        case Unreadable::open_brace:
            // TRANSLATORS: %s is the option text as it was given; a brace opens a collection.
            return formatted(_("%s: a brace is not closed"), text);
        case Unreadable::no_name:
            // TRANSLATORS: %s is the option text as it was given.
            return formatted(_("%s: an \"=\" has no name before it"), text);
        case Unreadable::too_deep:
            // TRANSLATORS: the first %s is the option text as it was given, the second the
            // most levels collections may nest (a number).
            return formatted(_("%s: collections nest more than %s levels deep"), text,
                             std::to_string(MAX_COLLECTION_DEPTH));
    }
    for (const std::string& name : names_alone) {
        if (auto problem = name_alone_problem(name, place)) {
            return problem;
        }
    }
    return std::nullopt;
}

// A collection's value, "{name=value ...}", holds option texts of its own: the encoder parses
// it and encodes its members as it encodes options, so each member is held to the same rules,
// at any depth.
std::optional<std::string> collection_text_problem(const std::string& text) {
    if (auto problem = text_problem(text, Place::collection)) {
        return problem;
    }
    OptionList members;
    members.parse(text.c_str());
    for (int i = 0; i < members.count(); ++i) {
        const cups_option_t& member = members.options()[i];
        if (auto problem = value_problem(member.name, member.value, Place::collection)) {
            return problem;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> unreadable_option_text(const std::string& text) {
    return text_problem(text, Place::request);
}

std::optional<std::string> misencoded_option(const char* name, const char* value) {
    return value_problem(name, value, Place::request);
}

std::optional<std::string> option_texts_problem(const std::vector<std::string>& texts,
                                                OptionList& options) {
    for (const std::string& text : texts) {
        if (auto problem = unreadable_option_text(text)) {
            return problem;
        }
        if (options.parse(text.c_str()) < 0) {
            return printable_text(cupsLastErrorString());
        }
    }
    for (int i = 0; i < options.count(); ++i) {
        const cups_option_t& option = options.options()[i];
        if (auto problem = misencoded_option(option.name, option.value)) {
            return problem;
        }
    }
    return std::nullopt;
}

bool parse_option_texts(const std::vector<std::string>& texts, OptionList& options) {
    std::optional<std::string> problem = option_texts_problem(texts, options);
    if (problem) {
        // TRANSLATORS: "options" are the name=value texts to store on the job; %s says which
        // text or value cannot be stored as given, or is the print library's (untranslated)
        // reason.
        std::fprintf(stderr, _("Error while parsing options: %s.\n"),
                     without_final_period(*problem).c_str());
    }
    return !problem;
}

std::vector<std::string> encoder_parts(const std::string& value, int count) {
    if (count <= 1) {
        return {value};
    }
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        std::string part;
        char quote = 0;
        for (; at < value.size(); ++at) {
            char c = value[at];
            if (c == quote) {
                quote = 0;
            } else if (quote == 0 && (c == '\'' || c == '"')) {
                quote = c;
            } else if (c == ',') {
                break;
            } else if (c == '\\' && at + 1 < value.size()) {
                c = value[++at];
            }
            part += c;
        }
        if (at < value.size()) {
            ++at;  // the comma
        }
        parts.push_back(std::move(part));
    }
    return parts;
}
