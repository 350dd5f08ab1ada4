#pragma once

// The program's version, as the build made it: the project's version and, when the sources
// were a git checkout, their commit.

#include <string>

namespace infobot {

// Returns "1.0.0", or "1.0.0 (commit 0123456789ab)" when the commit is known.
std::string VersionText();

}  // namespace infobot
