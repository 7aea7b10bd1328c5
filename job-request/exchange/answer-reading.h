// The reading half of a request: the answer's body after HTTP status 200, through our own
// bounded source.
#pragma once

#include <cups/cups.h>

#include <functional>

#include "answer-scan.h"
#include "exchange.h"

enum class ReadEnd {
    whole,      // the IPP message is whole
    cut_short,  // the body ended inside it
    malformed,  // the library's reader gave up, or a bound ran out
    refused,    // the scan refused it before the reader saw that part: see the scan's verdict
};

using AnswerConsumer = std::function<void(ipp_attribute_t*)>;

// Reads the answer, looked at by the scan, whole or, with a consumer and a
// successful status, handing its attributes over as they come. Then the rest of the body,
// normally nothing but the end of its chunks; a connection whose body did not end cleanly, or
// whose server said it closes it, is marked to be opened again.
ReadEnd read_answer(Exchange& exchange, ipp_t* answer, const AnswerConsumer* consumer,
                    AnswerScan& scan);
