// The operator's lines: edited at a terminal, read as they come from anything else.
#pragma once

#include <optional>
#include <string>

// Shows the prompt (exactly as given) and reads the next line of standard input: the line
// without its line end (a line feed, or a carriage return right before it). A last line without
// a line feed is a line too; none when input ended before the line had a character.
//
// When standard input and standard output are both a terminal, and the locale's character set
// decodes whatever may be typed (UTF-8, or an 8-bit set; not the C locale's ASCII, where the
// editor would drop every other byte), the line is typed through a line editor: Left and Right,
// Home and End, Backspace and Delete move and delete, Ctrl-U deletes to the start of the line,
// Ctrl-W the word before the cursor, and Ctrl-D on an empty line ends the input. The keys never
// become part of the line. No line is remembered and no file is read or written: the answers are
// accounting details. Otherwise the bytes of standard input are taken as they come, the prompt
// written to standard output first.
std::optional<std::string> read_operator_line(const std::string& prompt);
