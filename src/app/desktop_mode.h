#pragma once

// The window face: Form1 beside a window of the simulated chat client (the Qt window on
// Linux; win32_window.cpp is the Windows twin, with the system's own controls).

#include "app/options.h"

namespace infobot {

// Opens the bot window beside a window of the simulated client; returns the exit code.
int RunDesktop(int argc, char** argv, const Options& options);

}  // namespace infobot
