// Option texts ("name=value ..."), parsed as the print library's parser reads them and checked
// so that what reaches the server is what was typed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ipp-holders.h"

// Why the library's option parser cannot read the text as it was meant, as a translated text
// that names it: a quote or a collection's brace that is never closed (the parser runs to the
// end of the text and takes what it found), an "=" with no name before it (the parser stops
// there and drops the rest), or a name alone (the parser makes it a boolean, "nocopies" is
// copies=false) where the encoder takes no boolean: a value was forgotten. None when the parser
// reads it whole.
std::optional<std::string> unreadable_option_text(const std::string& text);

// Why the option would not reach the server as typed, as a translated text that names it. The
// library's encoder reads what it types as a number with strtol or atoi, so "abc" would become
// 0, "12abc" 12 and "4294967297" 1; any boolean but true, yes and on as false; a resolution up
// to its first unknown character, in dots per inch unless the unit says otherwise. So each
// value (each of a list, where the encoder takes a list) must be: for integer and enum, a whole
// decimal number within 32 bits, with or without a sign; for rangeOfInteger, "a-b" (the lower
// first), "a", "a-" (to 2147483647) or "-b" (from 1), of numbers 0 to 2147483647; for boolean,
// true, false, yes, no, on or off in any case; for resolution, "N" or "NxM" of numbers from 1
// and the unit dpi or dpcm. A collection's value is option texts again, whose members (at any
// depth) are held to the same rules and to those of unreadable_option_text. None for every
// other option.
std::optional<std::string> misencoded_option(const char* name, const char* value);

// The values of a list as the library's encoder splits its text (libcups 2.4,
// _cupsEncodeOption) when it takes count of them: at each comma, and a backslash keeps the byte
// after it and goes; a quote is kept as it stands. A single value is taken whole, backslashes
// and all.
std::vector<std::string> encoder_parts(const std::string& value, int count);

// Parses the texts one after the other into the options; the first problem found by the two
// checks above, or by the parser itself, and nothing more is parsed then.
std::optional<std::string> option_texts_problem(const std::vector<std::string>& texts,
                                                OptionList& options);

// option_texts_problem, with the problem reported: "Error while parsing options: %s.\n". False
// then, and nothing of the texts may be sent.
bool parse_option_texts(const std::vector<std::string>& texts, OptionList& options);
