#pragma once

// Console mode: the room's lines on standard output, commands on standard input.

#include <ostream>

#include "app/options.h"

namespace infobot {

// Runs the bot in console mode until /quit or the end of input (read from the descriptor
// input, while the room is served); returns the exit code.
int RunConsole(const Options& options, int input, std::ostream& out, std::ostream& log);

}  // namespace infobot
