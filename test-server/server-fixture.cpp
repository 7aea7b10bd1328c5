// Fixture parsing: one attribute per line, typed by a value-tag word.
#include "server-fixture.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "hex-digit.h"
#include "server-wire.h"

namespace {

// One word of a fixture line. quoted records whether it came from double quotes, so a quoted name,
// tag word or "job" is refused where a bare word is required.
struct Token {
    std::string text;
    bool quoted = false;
};

// Only space and tab separate tokens; any other byte, a carriage return inside the line included,
// belongs to a word.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Reads the quoted text that starts at line[at] (the quote), leaving at after it.
bool read_quoted(const std::string& line, size_t& at, std::string& text, std::string& error) {
    // The loop starts one past the opening quote. Reaching the end of the line without a closing
    // quote falls through to the unterminated error below.
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            ++at;
            // The closing quote must end the token, so "a"b is refused rather than read as two
            // tokens or as one joined word.
            if (at < line.size() && !is_blank(line[at])) {
                error = "a quoted value must be followed by a blank";
                return false;
            }
            return true;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash that is the last byte of the line leaves the loop and is reported as an
        // unterminated value.
        if (++at == line.size()) {
            break;
        }
        switch (line[at]) {
            case '\\':
                text += '\\';
                break;
            case '"':
                text += '"';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'e':
                text += '\x1b';
                break;
            case 'x': {
                // Both digit positions are checked against the line's end before reading, so a \x
                // cut short by the end of the line is an error and never a read past it. For \x41
                // high is 4 and low is 1, giving 4*16+1 = 65.
                int high = at + 1 < line.size() ? hex_digit(line[at + 1]) : -1;
                int low = at + 2 < line.size() ? hex_digit(line[at + 2]) : -1;
                if (high < 0 || low < 0) {
                    error = "\\x wants two hex digits";
                    return false;
                }
                text += static_cast<char>(high * 16 + low);
                // at now rests on the second digit, and the loop's increment steps past it.
                at += 2;
                break;
            }
            default:
                error = std::string("unknown escape \\") + line[at];
                return false;
        }
    }
    error = "unterminated quoted value";
    return false;
}

// Quoted tokens may hold blanks and escapes, and bare tokens may not. Tokens are appended to
// tokens, so a failed split leaves the tokens read so far in it.
bool split_line(const std::string& line, std::vector<Token>& tokens, std::string& error) {
    size_t at = 0;
    while (true) {
        while (at < line.size() && is_blank(line[at])) {
            ++at;
        }
        // Trailing blanks end the line here, so a line of blanks alone gives no tokens.
        // parse_fixture skips such lines before calling, and so may read tokens[0].
        if (at == line.size()) {
            return true;
        }
        Token token;
        if (line[at] == '"') {
            token.quoted = true;
            if (!read_quoted(line, at, token.text, error)) {
                return false;
            }
        } else {
            // A bare word runs to the next blank; a quote inside it is kept as a plain byte.
            while (at < line.size() && !is_blank(line[at])) {
                token.text += line[at++];
            }
        }
        tokens.push_back(std::move(token));
    }
}

// Accepts only a whole decimal number that fits an int: "12" gives 12, while "", "12x" and
// "3000000000" are refused.
bool read_integer(const std::string& text, int& value) {
    char* end = nullptr;
    // errno is cleared first so that only an overflow in this call is seen.
    errno = 0;
    long number = std::strtol(text.c_str(), &end, 10);
    // The empty check is needed because strtol of an empty string leaves end at its terminating
    // NUL, which would pass the end test. The INT_MIN and INT_MAX bounds matter where long is
    // wider than int.
    if (text.empty() || errno != 0 || *end != '\0' || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

// The out-of-band words unsupported, unknown and no-value map to tags below IPP_TAG_INTEGER, which
// add_attribute treats as taking no values.
const std::map<std::string, ipp_tag_t> kValueTags = {
    {"integer", IPP_TAG_INTEGER},
    {"boolean", IPP_TAG_BOOLEAN},
    {"enum", IPP_TAG_ENUM},
    {"text", IPP_TAG_TEXT},
    {"textWithLanguage", IPP_TAG_TEXTLANG},
    {"name", IPP_TAG_NAME},
    {"nameWithLanguage", IPP_TAG_NAMELANG},
    {"keyword", IPP_TAG_KEYWORD},
    {"uri", IPP_TAG_URI},
    {"uriScheme", IPP_TAG_URISCHEME},
    {"charset", IPP_TAG_CHARSET},
    {"naturalLanguage", IPP_TAG_LANGUAGE},
    {"mimeMediaType", IPP_TAG_MIMETYPE},
    {"octetString", IPP_TAG_STRING},
    {"unsupported", IPP_TAG_UNSUPPORTED_VALUE},
    {"unknown", IPP_TAG_UNKNOWN},
    {"no-value", IPP_TAG_NOVALUE},
};

// Writes the low 16 bits of value with the high byte first, as the lengths go on the wire: 300
// becomes 0x01 then 0x2C.
void append_two_bytes(std::string& bytes, size_t value) {
    bytes += static_cast<char>((value >> 8) & 0xFF);
    bytes += static_cast<char>(value & 0xFF);
}

// A raw tag: the values are the bytes that go on the wire after the tag, so the attribute is
// made by the library's decoder, exactly as a server of that tag would send it.
bool add_raw_attribute(int value_tag, const std::string& name, const std::vector<Token>& values,
                       StoredAttribute& stored, std::string& error) {
    // Tags below 0x10 are group delimiters on the wire, so such a byte would end the attribute
    // rather than type it.
    if (value_tag < 0x10 || value_tag > 0x7E) {
        error = "a raw value tag is from 0x10 to 0x7E";
        return false;
    }
    // Version 2.0, code 0, request id 1, then the job group.
    std::string message("\x02\x00\x00\x00\x00\x00\x00\x01\x02", 9);
    std::string attribute;
    // The loop runs at least once, so a raw tag given no values still makes one attribute with a
    // single value of length zero.
    for (size_t i = 0; i < values.size() || i == 0; ++i) {
        const std::string value = values.empty() ? std::string() : values[i].text;
        if (value.size() > 0x7FFF) {
            error = "a raw value is at most 32767 bytes long";
            return false;
        }
        attribute += static_cast<char>(value_tag);
        // The name travels with the first value only; the others have an empty name.
        append_two_bytes(attribute, i == 0 ? name.size() : 0);
        attribute += i == 0 ? name : std::string();
        append_two_bytes(attribute, value.size());
        attribute += value;
    }
    message += attribute;
    message += static_cast<char>(IPP_TAG_END);
    // The hand-built bytes go through the library's decoder, and exactly one attribute must come
    // out of them; anything else means the values do not suit the tag.
    std::shared_ptr<ipp_t> decoded = decode_message(message);
    ipp_attribute_t* first = decoded ? ippFirstAttribute(decoded.get()) : nullptr;
    if (first == nullptr || ippNextAttribute(decoded.get()) != nullptr) {
        error = "the library cannot read these values with this value tag";
        return false;
    }
    // Some tags are read by the library but not sent back as they came (0x43 loses its
    // values): such an attribute would not reach a client as the fixture says.
    std::shared_ptr<ipp_t> check = new_attribute_message();
    ippSetVersion(check.get(), 2, 0);
    ippSetRequestId(check.get(), 1);
    // The decoded attribute is copied into a fresh message with the same version and request id,
    // then encoded again. A byte-for-byte match with the input proves the round trip is exact.
    copy_attribute(check.get(), {decoded, first});
    if (encode_message(check.get()) != message) {
        error = "the library does not send this value tag as it is given";
        return false;
    }
    // The stored attribute keeps the decoded message alive, because the attribute lives there and
    // not in the fixture's shared message.
    stored = {decoded, first};
    return true;
}

bool add_attribute(ipp_t* fixture_message, const std::shared_ptr<ipp_t>& fixture_owner,
                   const std::vector<Token>& tokens, StoredAttribute& stored, std::string& error) {
    // Both the name and the tag word must be bare words; a quoted one is refused even when its
    // text would be valid.
    if (tokens.size() < 2 || tokens[0].quoted || tokens[1].quoted) {
        error = "an attribute line wants a name and a value tag";
        return false;
    }
    const std::string& name = tokens[0].text;
    const std::string& tag_word = tokens[1].text;
    std::vector<Token> values(tokens.begin() + 2, tokens.end());
    const char* c_name = name.c_str();

    // Only a lower-case 0x followed by two hex digits selects a raw tag: "0x35" gives 3*16+5 = 53.
    // Every other word must be a key of kValueTags.
    if (tag_word.size() == 4 && tag_word.compare(0, 2, "0x") == 0 && hex_digit(tag_word[2]) >= 0 &&
        hex_digit(tag_word[3]) >= 0) {
        return add_raw_attribute(hex_digit(tag_word[2]) * 16 + hex_digit(tag_word[3]), name, values,
                                 stored, error);
    }
    auto known = kValueTags.find(tag_word);
    if (known == kValueTags.end()) {
        error = "unknown value tag \"" + tag_word + "\"";
        return false;
    }
    ipp_tag_t value_tag = known->second;
    if (value_tag < IPP_TAG_INTEGER) {
        if (!values.empty()) {
            error = "\"" + tag_word + "\" takes no values";
            return false;
        }
        // Out-of-band and named-tag attributes all go into the one fixture message. Each stored
        // copy holds fixture_owner, so that message outlives the parse.
        stored = {fixture_owner, ippAddOutOfBand(fixture_message, IPP_TAG_JOB, value_tag, c_name)};
        return true;
    }
    if (values.empty()) {
        error = "\"" + tag_word + "\" wants at least one value";
        return false;
    }
    int count = static_cast<int>(values.size());
    ipp_attribute_t* attribute = nullptr;
    switch (value_tag) {
        case IPP_TAG_INTEGER:
        case IPP_TAG_ENUM: {
            // Every value is checked before anything is added, so a bad number leaves no partial
            // attribute in the fixture message.
            std::vector<int> numbers(values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                if (!read_integer(values[i].text, numbers[i])) {
                    error = "\"" + values[i].text + "\" is not a 32-bit integer";
                    return false;
                }
            }
            attribute = ippAddIntegers(fixture_message, IPP_TAG_JOB, value_tag, c_name, count,
                                       numbers.data());
            break;
        }
        case IPP_TAG_BOOLEAN: {
            // char rather than bool, because ippAddBooleans takes an array of char.
            std::vector<char> truths(values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                if (values[i].text != "true" && values[i].text != "false") {
                    error = "a boolean is true or false, not \"" + values[i].text + "\"";
                    return false;
                }
                truths[i] = values[i].text == "true";
            }
            attribute = ippAddBooleans(fixture_message, IPP_TAG_JOB, c_name, count, truths.data());
            break;
        }
        case IPP_TAG_STRING:
            // The first value creates the attribute. Each later one is set at index ippGetCount,
            // one past the last value, which appends it. The length is passed explicitly, so NUL
            // bytes survive.
            for (const Token& value : values) {
                if (attribute == nullptr) {
                    attribute =
                        ippAddOctetString(fixture_message, IPP_TAG_JOB, c_name, value.text.data(),
                                          static_cast<int>(value.text.size()));
                } else {
                    ippSetOctetString(fixture_message, &attribute, ippGetCount(attribute),
                                      value.text.data(), static_cast<int>(value.text.size()));
                }
            }
            break;
        default: {
            std::vector<const char*> texts;
            for (const Token& value : values) {
                // The library takes these values as C strings, which would end at a NUL and
                // shorten the value without a word, so a NUL is refused instead.
                if (value.text.find('\0') != std::string::npos) {
                    error = "a NUL byte fits only octetString and raw values";
                    return false;
                }
                texts.push_back(value.text.c_str());
            }
            // Values of the with-language tags are given the language "en"; the other string tags
            // take none.
            bool with_language = value_tag == IPP_TAG_TEXTLANG || value_tag == IPP_TAG_NAMELANG;
            attribute = ippAddStrings(fixture_message, IPP_TAG_JOB, value_tag, c_name, count,
                                      with_language ? "en" : nullptr, texts.data());
            break;
        }
    }
    stored = {fixture_owner, attribute};
    return true;
}

}  // namespace

// All named-tag attributes of one parse share the single owner message, which lives as long as any
// job holds one of them. Jobs are appended to jobs, so a parse that fails keeps the jobs begun
// before the bad line.
bool parse_fixture(const std::string& text, std::vector<Job>& jobs, std::string& error) {
    std::shared_ptr<ipp_t> owner = new_attribute_message();
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // A trailing carriage return is dropped, so files with CRLF line ends read the same as LF
        // files.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        size_t first = line.find_first_not_of(" \t");
        // Lines that are blank, or whose first non-blank byte is #, are skipped. A # later in a
        // line is part of a token.
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        std::vector<Token> tokens;
        std::string problem;
        // When the split fails, problem already holds its message and falls through to the error
        // report below.
        if (split_line(line, tokens, problem)) {
            bool job_word = !tokens[0].quoted && tokens[0].text == "job";
            if (job_word && tokens.size() == 1) {
                jobs.emplace_back();
                continue;
            }
            StoredAttribute stored;
            if (job_word) {
                problem = "\"job\" stands alone on its line";
            } else if (jobs.empty()) {
                problem = "an attribute before the first \"job\" line";
            } else if (add_attribute(owner.get(), owner, tokens, stored, problem)) {
                jobs.back().attributes.push_back(std::move(stored));
                continue;
            }
        }
        error = std::to_string(number) + ": " + problem;
        return false;
    }
    return true;
}

bool load_fixture(const std::string& path) {
    // Binary mode hands every byte to parse_fixture unchanged, and there only a carriage return at
    // the end of a line is dropped.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "test-print-server: cannot read the fixture %s.\n", path.c_str());
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    if (!parse_fixture(text.str(), all_jobs(), error)) {
        // error already begins with the line number, so the message reads like path:3: problem.
        std::fprintf(stderr, "test-print-server: %s:%s.\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}
