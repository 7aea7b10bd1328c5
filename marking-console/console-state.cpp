/*
 * Defines the state under the console namespace: one ConnectionHolder, the text domain and locale
 * directory strings, and std::string copies of the attribute names that vocabulary.h gives under
 * attr.
 */
#include "console-state.h"

#include "vocabulary.h"

namespace console {

ConnectionHolder connection;

const std::string TEXT_DOMAIN = "quillan-bin";
const std::string LOCALE_DIR = "/usr/share/locale";

const std::string JOB_STATE = attr::JOB_STATE;
const std::string COPIES = attr::COPIES;
const std::string JOB_NAME = attr::JOB_NAME;
const std::string MAC_JOB_DERIVE = attr::MAC_JOB_DERIVE;
const std::string MAC_JOB_MAC = attr::MAC_JOB_MAC;
const std::string MAC_INV_NUM = attr::MAC_INV_NUM;
const std::string MAC_OWNER_PHONE = attr::MAC_OWNER_PHONE;
const std::string MAC_WORKPLACE_ID = attr::MAC_WORKPLACE_ID;
const std::string MAC_DISTRIBUTION = attr::MAC_DISTRIBUTION;

}  // namespace console
