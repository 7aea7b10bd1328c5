// The sending half of a request: the POST and its IPP message, until an answer with HTTP status
// 200 begins.
#pragma once

#include <cups/cups.h>

#include <string>

#include "exchange.h"

enum class SendEnd {
    answered,  // HTTP 200: the answer's body follows
    not_sent,  // the request did not go out whole
    refused,   // an HTTP status other than 200, or the authentication came to nothing
    lost,      // the request went out whole, and no HTTP status came back
};

// Sends until an answer with HTTP status 200 begins; otherwise the error text says why. The
// watchdog stays armed on the connection's socket when the answer begins.
SendEnd send_until_answered(Exchange& exchange, ipp_t* request, const char* resource,
                            std::string& error);
