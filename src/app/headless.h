#pragma once

#include "app/options.h"

namespace infobot {

// Runs the bot without a window or input, logging to standard error, until SIGTERM, SIGINT
// or SIGHUP (which run the shut-down sequence; see InstallStopSignals); returns the exit
// code.
int RunHeadless(const Options& options);

}  // namespace infobot
