// Texts fitted to the columns of the held-job table, as the terminal shows them.
#pragma once

#include <string>

enum class Overflow { keep, cut };

// The text padded with blanks to `width` columns; with Overflow::cut, first shortened to what
// fits in `width` columns. Under a multibyte locale (UTF-8) a column is a display column: a
// character is never split, a double-width one that does not fit whole is left out and its
// place padded. Under a single-byte locale (the C locale) a column is a byte, as printf's
// "%-*.*s" counts it, so that output stays what it always was.
std::string fit_to_columns(const std::string& text, int width, Overflow overflow);
// The same, appended to `line`: the rows of a long table are made without a text of their own
// for each column.
void append_fitted(const std::string& text, int width, Overflow overflow, std::string& line);
