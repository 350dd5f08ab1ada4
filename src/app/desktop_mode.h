#pragma once

#include "app/options.h"

namespace infobot {

// Opens the bot window beside a window of the simulated client; returns the exit code.
int RunDesktop(int argc, char** argv, const Options& options);

}  // namespace infobot
