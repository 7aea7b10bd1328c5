// The limits a request is held to before it is sent are the library writer's own: at each
// boundary, the writer writes a request whole exactly when the check lets it go. (An
// octetString longer than a value may be the library does not even add.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ipp-holders.h"
#include "request-exchange.h"

namespace {

ssize_t discard(void*, ipp_uchar_t*, size_t length) {
    return static_cast<ssize_t>(length);
}

bool written_whole(ipp_t* request) {
    int sink = 0;
    ippSetState(request, IPP_STATE_IDLE);
    return ippWriteIO(&sink, discard, 1, nullptr, request) == IPP_STATE_DATA;
}

// A collection holding one member, named and valued as given.
IppHolder collection(const std::string& name, const std::string& text) {
    IppHolder member(ippNew());
    ippAddString(member.get(), IPP_TAG_ZERO, IPP_TAG_TEXT, name.c_str(), nullptr, text.c_str());
    return member;
}

TEST(RequestLimits, AreTheLibraryWritersOwn) {
    struct Limit {
        const char* what;
        size_t most;  // the longest that goes
        std::function<void(ipp_t*, size_t)> add;
    };
    const std::vector<Limit> kLimits = {
        {"name", MAX_REQUEST_NAME_BYTES,
         [](ipp_t* request, size_t n) {
             ippAddString(request, IPP_TAG_JOB, IPP_TAG_NAME, std::string(n, 'n').c_str(), nullptr,
                          "v");
         }},
        {"text", MAX_REQUEST_VALUE_BYTES,
         [](ipp_t* request, size_t n) {
             ippAddString(request, IPP_TAG_JOB, IPP_TAG_TEXT, "job-name", nullptr,
                          std::string(n, 't').c_str());
         }},
        {"second value of a keyword set", MAX_REQUEST_VALUE_BYTES,
         [](ipp_t* request, size_t n) {
             std::string longest(n, 'k');
             const char* values[] = {"short", longest.c_str()};
             ippAddStrings(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-sheets", 2, nullptr, values);
         }},
        // Language "en" and two lengths: six bytes of the value besides the text.
        {"text with language", MAX_REQUEST_VALUE_BYTES - 6,
         [](ipp_t* request, size_t n) {
             ippAddString(request, IPP_TAG_JOB, IPP_TAG_TEXTLANG, "job-name", "en",
                          std::string(n, 't').c_str());
         }},
        {"member name", MAX_REQUEST_MEMBER_NAME_BYTES,
         [](ipp_t* request, size_t n) {
             ippAddCollection(request, IPP_TAG_JOB, "media-col",
                              collection(std::string(n, 'm'), "v").get());
         }},
        {"member value", MAX_REQUEST_VALUE_BYTES,
         [](ipp_t* request, size_t n) {
             ippAddCollection(request, IPP_TAG_JOB, "media-col",
                              collection("media-key", std::string(n, 'v')).get());
         }},
        {"name of a member two deep", MAX_REQUEST_MEMBER_NAME_BYTES,
         [](ipp_t* request, size_t n) {
             IppHolder outer(ippNew());
             ippAddCollection(outer.get(), IPP_TAG_ZERO, "media-size",
                              collection(std::string(n, 'm'), "v").get());
             ippAddCollection(request, IPP_TAG_JOB, "media-col", outer.get());
         }},
    };
    for (const Limit& limit : kLimits) {
        for (size_t n : {limit.most, limit.most + 1}) {
            SCOPED_TRACE(std::string(limit.what) + ", " + std::to_string(n) + " bytes");
            IppHolder request(ippNewRequest(IPP_OP_SET_JOB_ATTRIBUTES));
            ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                         "ipp://localhost/jobs/42");
            limit.add(request.get(), n);
            bool whole = written_whole(request.get());
            EXPECT_EQ(n <= limit.most, whole);
            EXPECT_EQ(whole, unwritable_attribute_text(request.get()).empty());
        }
    }
}

}  // namespace
