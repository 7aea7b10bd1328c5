// The streaming walk: the attributes of an answer handed over one at a time while the library's
// reader is still reading it, so that an answer of any size costs the memory of a few.
#pragma once

#include <cups/cups.h>

#include <functional>
#include <vector>

// Hands the whole attributes of an answer, as far as the library's reader has read it, to the
// consumer and deletes them, between two non-blocking steps of the reader (ippReadIO with
// blocking 0). It relies on these behaviours of the reader of libcups 2.4 (ipp.c, ippReadIO),
// which no documentation promises; tests/job-request/attribute-handover-test.cpp fails the day
// a library changes one of them:
//  1. Not blocking, the reader comes back after the header and after each value it has read
//     (IPP_STATE_ATTRIBUTE), so an attribute is whole once a later one has begun, and every
//     attribute is whole when the reader reports IPP_STATE_DATA.
//  2. Between two steps it keeps pointers to two attributes only: the last one (ipp->current
//     and ipp->last, which may still receive values) and the one before it (ipp->prev, whose
//     link it mends when the last one grows its value array). Those two are left alone.
//  3. ippDeleteAttribute on any earlier attribute unlinks and frees that one alone and leaves
//     the last two and the message's read state as they were; it does reset the message's
//     cursor, which the handover puts back on the last attribute, where the reader left it.
class AttributeHandover {
  public:
    using Consumer = std::function<void(ipp_attribute_t*)>;

    AttributeHandover(ipp_t* answer, const Consumer& consumer)
        : answer_(answer), consumer_(consumer) {}

    // After a step of the reader; answer_ended when it reported IPP_STATE_DATA.
    void pass_whole(bool answer_ended);

  private:
    ipp_t* answer_;
    const Consumer& consumer_;
    std::vector<ipp_attribute_t*> present_;
    size_t handed_ = 0;  // of the attributes left at the front, those the consumer has had
};
