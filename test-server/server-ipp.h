// The IPP operations of the stand-in print server.
#pragma once

#include <memory>

#include "ipp-holders.h"

// The vendor operations of the labelling print server.
constexpr int kSetJobMacAttributes = 0x5000;
constexpr int kRodeRir = 0x5001;

// The answer to a request, after doing what it asks. Attributes the request stores on a job
// keep the request alive, hence the shared request.
IppHolder answer_request(const std::shared_ptr<ipp_t>& request);

// An answer with that status code and nothing else: the request changes no job.
IppHolder answer_with_status(ipp_t* request, int status);
