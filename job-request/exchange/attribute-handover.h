// The streaming walk: the attributes of an answer handed over one at a time while the library's
// reader is still reading it, so that an answer of any size costs the memory of a few.
#pragma once

#include <cups/cups.h>

#include <functional>
#include <string>
#include <vector>

#include "ipp-holders.h"

// The library's reader enters every name and text it reads into a process-wide string pool,
// kept sorted and searched with strcmp, and deleting an attribute drops its texts from the pool
// once nothing else refers to them. A text that every job of an answer repeats (its owner, its
// queue) is thus entered and dropped again for each job, at some hundreds of instructions each
// way. The keeper holds, for a few names, a copy of an attribute whose one text repeats, so
// that the pool keeps that text: the next job's attribute then only finds it. What the consumer
// sees never depends on it; a library without such a pool would only make it useless.
class RepeatedTextKeeper {
  public:
    RepeatedTextKeeper() : kept_(ippNew()) {}

    // An attribute about to be deleted. The first of a name is copied; later, one whose text
    // repeats the text seen just before under that name takes the copy's place.
    void look_at(ipp_attribute_t* attribute);
    // How many attributes it holds (never more than MAX_NAMES).
    size_t kept_count() const { return entries_.size(); }

    // The names whose texts are kept: a job has fewer that are one text each.
    static constexpr size_t MAX_NAMES = 16;
    // Longer texts are not kept: the copies stay small whatever a server sends.
    static constexpr size_t MAX_TEXT_BYTES = 1024;

  private:
    struct Entry {
        const char* name;       // the pool's text of the name, alive while `kept` is
        ipp_attribute_t* kept;  // in kept_
        const char* kept_text;  // the pool's text of its value
        std::string last_text;  // the text seen last under the name, when not the kept one
    };

    IppHolder kept_;
    std::vector<Entry> entries_;
};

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
    RepeatedTextKeeper keeper_;
    std::vector<ipp_attribute_t*> present_;
    size_t handed_ = 0;  // of the attributes left at the front, those the consumer has had
};
