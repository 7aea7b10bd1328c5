// How an attribute of a server answer becomes text.
#pragma once

#include <cups/ipp.h>

#include <string>

#include "ipp-holders.h"
#include "printable-text.h"

// The first value of the attribute as a newly allocated text, or none (null) when the attribute
// is absent or its value tag has no text: only integer, boolean, enum, textWithLanguage,
// textWithoutLanguage, nameWithoutLanguage and uri values do. An empty text is not none.
RenderedText attribute_value_text(ipp_attribute_t* attribute);
