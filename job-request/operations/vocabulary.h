// IPP operation codes and value tags the clients send and read.
#pragma once

#include <cups/ipp.h>

constexpr ipp_op_t OP_GET_JOB_ATTRIBUTES = IPP_OP_GET_JOB_ATTRIBUTES;  // 0x0009
constexpr ipp_op_t OP_GET_JOBS = IPP_OP_GET_JOBS;                      // 0x000A
constexpr ipp_op_t OP_SET_JOB_ATTRIBUTES = IPP_OP_SET_JOB_ATTRIBUTES;  // 0x0014
// Vendor operations of the labelling print server.
constexpr ipp_op_t OP_SET_JOB_MAC_ATTRIBUTES = static_cast<ipp_op_t>(0x5000);
constexpr ipp_op_t OP_RODE_RIR = static_cast<ipp_op_t>(0x5001);

// The one server-independent printer URI of every Get-Jobs request.
constexpr const char* GET_JOBS_PRINTER_URI = "ipp://localhost/";
// Resource paths of the requests.
constexpr const char* RESOURCE_ROOT = "/";
constexpr const char* RESOURCE_JOBS = "/jobs";

// Job attributes of the system, standard and vendor ("mac-").
namespace attr {
constexpr const char* JOB_ID = "job-id";
constexpr const char* JOB_STATE = "job-state";
constexpr const char* JOB_NAME = "job-name";
constexpr const char* COPIES = "copies";
constexpr const char* JOB_K_OCTETS = "job-k-octets";
constexpr const char* JOB_PRINTER_URI = "job-printer-uri";
constexpr const char* JOB_ORIGINATING_USER_NAME = "job-originating-user-name";
constexpr const char* JOB_PRIORITY = "job-priority";
constexpr const char* MAC_JOB_MAC = "mac-job-mac";
constexpr const char* MAC_JOB_MARKED = "mac-job-marked";
constexpr const char* MAC_JOB_USER_NAME = "mac-job-user-name";
constexpr const char* MAC_JOB_DERIVE = "mac-job-derive";
constexpr const char* MAC_JOB_ORIGIN = "mac-job-origin";
constexpr const char* MAC_INV_NUM = "mac-inv-num";
constexpr const char* MAC_OWNER_PHONE = "mac-owner-phone";
constexpr const char* MAC_WORKPLACE_ID = "mac-workplace-id";
constexpr const char* MAC_DISTRIBUTION = "mac-distribution";
constexpr const char* JOB_URI = "job-uri";
constexpr const char* REQUESTING_USER_NAME = "requesting-user-name";
constexpr const char* PRINTER_URI = "printer-uri";
constexpr const char* REQUESTED_ATTRIBUTES = "requested-attributes";
}  // namespace attr

// The prefix of every vendor job attribute.
constexpr const char* MAC_PREFIX = "mac-";
