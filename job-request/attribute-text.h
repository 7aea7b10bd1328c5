// How an attribute of a server answer becomes text.
#pragma once

#include <cups/ipp.h>

#include <string>

#include "ipp-holders.h"

// The first value of the attribute as a newly allocated text, or none (null) when the attribute
// is absent or its value tag has no text: only integer, boolean, enum, textWithLanguage,
// textWithoutLanguage, nameWithoutLanguage and uri values do. An empty text is not none.
RenderedText attribute_value_text(ipp_attribute_t* attribute);

// The text with every control byte (C0 and DEL) shown as '?'. Whoever submits a job chooses
// its texts: printed raw, a line feed, a carriage return or an escape sequence in one could
// forge a line or a row for whoever reads the output, or drive the operator's terminal. Bytes
// are replaced one for one, so widths and cuts count as before.
std::string printable_text(const char* text);
