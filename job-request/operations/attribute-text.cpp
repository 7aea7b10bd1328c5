/*
 * Turns the first value of an answer attribute into a newly allocated text chosen by its value
 * tag, and gives null for an absent attribute or any tag that has no text.
 */
#include "attribute-text.h"

#include <cstdio>
#include <cstring>

RenderedText attribute_value_text(ipp_attribute_t* attribute) {
    if (attribute == nullptr) {
        return nullptr;
    }
    switch (ippGetValueTag(attribute)) {
        case IPP_TAG_TEXTLANG:  // the language is dropped, only the text counts
        case IPP_TAG_TEXT:
        case IPP_TAG_NAME:
        case IPP_TAG_URI: {
            const char* text = ippGetString(attribute, 0, nullptr);
            // A string value the library gives as null still becomes an empty text, so it stays
            // apart from the null of a tag without text.
            return RenderedText(strdup(text != nullptr ? text : ""));
        }
        case IPP_TAG_INTEGER:
        case IPP_TAG_ENUM: {
            char buffer[128];
            std::snprintf(buffer, sizeof buffer, "%d", ippGetInteger(attribute, 0));
            return RenderedText(strdup(buffer));
        }
        case IPP_TAG_BOOLEAN:
            return RenderedText(strdup(ippGetBoolean(attribute, 0) ? "true" : "false"));
        default:
            return nullptr;
    }
}
