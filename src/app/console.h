#pragma once

// Console mode: the room's lines on standard output, commands on standard input.

#include <istream>
#include <ostream>

#include "app/options.h"

namespace infobot {

// Runs the bot in console mode until /quit or the end of input; returns the exit code.
int RunConsole(const Options& options, std::istream& in, std::ostream& out, std::ostream& log);

}  // namespace infobot
