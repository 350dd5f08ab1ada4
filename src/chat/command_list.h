#pragma once

// The lists the command registry (commands.h) gives people to read, without the registry's
// own types: for the program's --commands and --help.

#include <string>

namespace infobot {

// Returns the list of commands for the page ".help" links to, grouped by who may use them.
std::string CommandsText();
// Returns, for the operator, each switch's number and caption and the commands it gates.
std::string SwitchesText();

}  // namespace infobot
