// What may be shown of a text that someone else chose (a server, whoever submitted a job, the
// command line): the one masking of every such text the programs print.
#pragma once

#include <string>

// The text with every control character shown as '?': each control byte (C0 and DEL), each
// UTF-8 encoded C1 character (U+0080 to U+009F, the bytes C2 80 to C2 9F) and each byte 0x80 to
// 0x9F that is not part of a well-formed UTF-8 character becomes one '?'. Whoever submits a job
// chooses its texts, and a server its messages: printed raw, a line feed, a carriage return or an
// escape sequence in one could forge a line or a row for whoever reads the output, or drive the
// operator's terminal (C2 9B opens an escape sequence on some terminals, as ESC [ does, and a lone
// 9B on an 8-bit one). Well-formed UTF-8 stays as it is (Cyrillic х is D1 85), and so does every
// other byte.
std::string printable_text(const char* text);
// The same, appended to `shown`: a caller that masks many texts keeps one buffer for them.
void append_printable_text(const char* text, std::string& shown);

// True when the text holds a character that printable_text shows as '?', a tab apart: a NUL or
// another C0 control, DEL, a C1 character, or a byte 0x80 to 0x9F outside a UTF-8 character.
bool holds_control_character(const std::string& text);
