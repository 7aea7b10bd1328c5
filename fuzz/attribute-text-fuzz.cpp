// The rendering of one attribute as text, and its masking for the terminal, over every
// attribute of any answer, collection members included.
#include <cstdlib>
#include <cstring>
#include <string>

#include "answer-input.h"
#include "attribute-text.h"
#include "printable-check.h"

namespace {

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
    use_utf8_decoder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IppHolder answer = decode_answer(data, size);
    if (answer) {
        render_all(answer.get());
    }
    return 0;
}
