// What the whole marking run shares: the one server connection and the names it works with.
#pragma once

#include <string>

#include "connection.h"

namespace console {

// Opened by main before the first request and closed after the last one; the listing, the job
// check and the derived-job polls only borrow it.
extern ConnectionHolder connection;

// Message catalogue of the console.
extern const std::string TEXT_DOMAIN;
extern const std::string LOCALE_DIR;

// Job attributes that the listing and the job check look up or store by name.
extern const std::string JOB_STATE;
extern const std::string COPIES;
extern const std::string JOB_NAME;
extern const std::string MAC_JOB_DERIVE;
extern const std::string MAC_JOB_MAC;
extern const std::string MAC_INV_NUM;
extern const std::string MAC_OWNER_PHONE;
extern const std::string MAC_WORKPLACE_ID;
extern const std::string MAC_DISTRIBUTION;

}  // namespace console
