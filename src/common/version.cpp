/*
 * Builds the version text from two build macros, dropping the commit part when empty.
 */
#include "common/version.h"

#include "infobot_version.h"

namespace infobot {

std::string VersionText() {
    const std::string commit = INFOBOT_COMMIT;
    return commit.empty() ? INFOBOT_VERSION
                          : std::string(INFOBOT_VERSION) + " (commit " + commit + ")";
}

}  // namespace infobot
