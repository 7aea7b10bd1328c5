#include "option-text.h"

#include <cups/cups.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "attribute-text.h"
#include "messages.h"
#include "request-exchange.h"
#include "vocabulary.h"

namespace {

// The blanks of the library's option parser.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

enum class Unreadable { none, open_quote, open_brace, no_name };

// The walk of the library's parser (cupsParseOptions of libcups 2.4) over the text, keeping
// only where it would read past the end or stop early. Inside a value, a quote opens a quoted
// part where it begins a part (after the "=" or after another part), a brace a collection,
// anything else a plain part up to the next blank; a backslash keeps the next byte.
Unreadable walk_option_text(const char* at) {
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
        while (at < end && is_blank(*at)) {
            ++at;
        }
        if (at == end || *at != '=') {
            continue;  // a name alone: a boolean option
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
                    if (*at == '{') {
                        ++depth;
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

// A whole decimal number within 32 bits, with a minus sign when `negative_allowed`.
bool is_whole_number(const std::string& text, bool negative_allowed) {
    std::size_t at = negative_allowed && !text.empty() && text[0] == '-' ? 1 : 0;
    if (at == text.size()) {
        return false;
    }
    long long value = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            return false;
        }
    }
    return at == 1 ? -value >= INT_MIN : value <= INT_MAX;
}

// Two whole numbers, the lower first (the library refuses to store a range the other way round,
// and leaves 0-0 in its place), or one that stands for both.
bool is_range(const std::string& text) {
    std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        return is_whole_number(text, false);
    }
    std::string lower = text.substr(0, dash);
    std::string upper = text.substr(dash + 1);
    return is_whole_number(lower, false) && is_whole_number(upper, false) &&
           std::stoll(lower) <= std::stoll(upper);
}

// The parts of a value the encoder takes as a list. Only whole numbers are accepted here, and
// they hold no quote or backslash: where every part is one, the encoder splits at the same
// commas; where some part is not, the value is refused whichever way it would be split.
std::vector<std::string> list_parts(const std::string& value, int count) {
    if (count <= 1) {
        return {value};
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t comma; (comma = value.find(',', start)) != std::string::npos;
         start = comma + 1) {
        parts.push_back(value.substr(start, comma - start));
    }
    parts.push_back(value.substr(start));
    return parts;
}

}  // namespace

std::optional<std::string> unreadable_option_text(const std::string& text) {
    switch (walk_option_text(text.c_str())) {
        case Unreadable::none:
            return std::nullopt;
        case Unreadable::open_quote:
            // TRANSLATORS: %s is the option text as it was given (name=value ...).
            return formatted(_("%s: a quote is not closed"), text);
        case Unreadable::open_brace:
            // TRANSLATORS: %s is the option text as it was given; a brace opens a collection.
            return formatted(_("%s: a brace is not closed"), text);
        case Unreadable::no_name:
            // TRANSLATORS: %s is the option text as it was given.
            return formatted(_("%s: an \"=\" has no name before it"), text);
    }
    return std::nullopt;
}

std::optional<std::string> misencoded_option(const char* name, const char* value) {
    // The encoder is asked how it types the option: it alone decides, by the option's name and,
    // for names it does not know, by the value. The probe is encoded as Set-Job-Attributes,
    // as every request of option texts is.
    IppHolder probe(ippNew());
    ippSetOperation(probe.get(), OP_SET_JOB_ATTRIBUTES);
    OptionList option;
    option.add(name, value);
    cupsEncodeOptions(probe.get(), option.count(), option.options());
    ipp_attribute_t* encoded = ippFirstAttribute(probe.get());
    if (encoded == nullptr) {
        return std::nullopt;  // not sent at all
    }
    ipp_tag_t tag = ippGetValueTag(encoded);
    if (tag != IPP_TAG_INTEGER && tag != IPP_TAG_ENUM && tag != IPP_TAG_RANGE) {
        return std::nullopt;
    }
    for (const std::string& part : list_parts(value, ippGetCount(encoded))) {
        if (tag == IPP_TAG_RANGE && !is_range(part)) {
            // TRANSLATORS: the option's name and value as given, e.g. page-ranges=1-x.
            return formatted(
                _("%s=%s: not a range a-b of whole numbers, 0 <= a <= b <= 2147483647"), name,
                value);
        }
        if (tag != IPP_TAG_RANGE && !is_whole_number(part, true)) {
            // TRANSLATORS: the option's name and value as given, e.g. copies=abc.
            return formatted(_("%s=%s: not a whole number from -2147483648 to 2147483647"), name,
                             value);
        }
    }
    return std::nullopt;
}

std::optional<std::string> option_texts_problem(const std::vector<std::string>& texts,
                                                OptionList& options) {
    for (const std::string& text : texts) {
        if (auto problem = unreadable_option_text(text)) {
            return problem;
        }
        if (options.parse(text.c_str()) < 0) {
            return std::string(cupsLastErrorString());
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
