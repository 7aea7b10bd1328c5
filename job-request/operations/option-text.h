// Option texts ("name=value ..."), parsed as the print library's parser reads them and checked
// so that what reaches the server is what was typed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ipp-holders.h"

// Why the library's option parser cannot read the text whole, as a translated text that names
// it: a quote or a collection's brace that is never closed (the parser runs to the end of the
// text and takes what it found), or an "=" with no name before it (the parser stops there and
// drops the rest). None when the parser reads it whole.
std::optional<std::string> unreadable_option_text(const std::string& text);

// Why the option would not reach the server as typed, as a translated text that names it: the
// library's encoder reads a value it types as integer or enum with strtol and one it types as
// rangeOfInteger with strtol and atoi, so "abc" would become 0, "12abc" 12 and "4294967297" 1.
// Each such value (each of a list, where the encoder takes a list) must be a whole decimal
// number within 32 bits, a range two of them apart by "-", the lower first ("3-7", or one
// number, "3" for "3-3"). None for every other option.
std::optional<std::string> misencoded_option(const char* name, const char* value);

// Parses the texts one after the other into the options; the first problem found by the two
// checks above, or by the parser itself, and nothing more is parsed then.
std::optional<std::string> option_texts_problem(const std::vector<std::string>& texts,
                                                OptionList& options);

// option_texts_problem, with the problem reported: "Error while parsing options: %s.\n". False
// then, and nothing of the texts may be sent.
bool parse_option_texts(const std::vector<std::string>& texts, OptionList& options);
