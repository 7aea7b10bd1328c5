// The rendering of one attribute as text, and its masking for the terminal, over every
// attribute of any answer, collection members included.
#include <cstdlib>
#include <cstring>
#include <string>

#include "answer-input.h"
#include "attribute-text.h"

namespace {

// No C0 control, no DEL and no C1 control (U+0080 to U+009F, C2 80 to C2 9F in UTF-8) is left.
void check_printable(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto code = static_cast<unsigned char>(text[i]);
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (code < 0x20 || code == 0x7F || (code == 0xC2 && next >= 0x80 && next <= 0x9F)) {
            std::abort();
        }
    }
}

void render_all(ipp_t* message) {
    for (ipp_attribute_t* attribute = ippFirstAttribute(message); attribute != nullptr;
         attribute = ippNextAttribute(message)) {
        RenderedText text = attribute_value_text(attribute);
        if (text) {
            std::string shown = printable_text(text.get());
            check_printable(shown);
            // Masking never adds: a control byte becomes one '?', a two-byte C1 character one.
            if (shown.size() > std::strlen(text.get())) {
                std::abort();
            }
        }
        if (const char* name = ippGetName(attribute)) {
            check_printable(printable_text(name));
        }
        if (ippGetValueTag(attribute) == IPP_TAG_BEGIN_COLLECTION) {
            for (int i = 0; i < ippGetCount(attribute); ++i) {
                // The iteration state is the collection's own, apart from the message's.
                if (ipp_t* member = ippGetCollection(attribute, i)) {
                    render_all(member);
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sink_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IppHolder answer = decode_answer(data, size);
    if (answer) {
        render_all(answer.get());
    }
    return 0;
}
