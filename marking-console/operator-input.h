// The operator's lines: edited at a terminal, read as they come from anything else.
#pragma once

#include <optional>
#include <string>

struct OperatorLine {
    std::string text;  // without its line end
    // A control character, or bytes the locale's character set cannot decode, arrived while
    // the line was typed or pasted at the terminal (where the editor never puts them into the
    // text): the line holds something the operator cannot have meant, as a piped line holding
    // a control character does.
    bool held_control_character = false;
};

// Shows the prompt (exactly as given) and reads the next line of standard input: the line
// without its line end (a line feed, or a carriage return right before it). A last line without
// a line feed is a line too; none when input ended before the line had a character.
//
// When standard input and standard output are both a terminal, the line is typed through a
// line editor: Left and Right, Home and End, Backspace and Delete move and delete, Ctrl-U
// deletes to the start of the line, Ctrl-W the word before the cursor, and Ctrl-D on an empty
// line ends the input (also when typed ahead, before the prompt showed). Every other key does
// nothing; its bytes never become part of the line (terminal-keys.h). Text pasted between the
// markers of a bracketed paste is judged as text. The editor reads by the locale's character
// set, where that decodes whatever may be typed (UTF-8, or an 8-bit set); under the C or POSIX
// locale, whose ASCII would drop every other byte, it reads UTF-8, and only its reads do: the
// rest of the program keeps the C locale. No line is remembered and no file is read or written:
// the answers are accounting details. Otherwise the bytes of standard input are taken as they
// come, the prompt written to standard output first.
std::optional<OperatorLine> read_operator_line(const std::string& prompt);
