#pragma once

// The service face: no window and no input, the bot in an IRC channel with its log on
// standard error, ended by a stop signal.

#include "app/options.h"

namespace infobot {

// Runs the bot without a window or input, logging to standard error, until SIGTERM, SIGINT
// or SIGHUP (which run the shut-down sequence; see InstallStopSignals); returns the exit
// code.
int RunHeadless(const Options& options);

}  // namespace infobot
