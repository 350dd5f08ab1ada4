#pragma once

// The console's own commands, the same on Linux and Windows: /tick and /untick, /save,
// /help and /quit, and the refusal of any other slash word. Their answers go to feedback,
// never to the room.

#include <ostream>
#include <string_view>

#include "app/console_input.h"

namespace infobot {

class Bot;

// Runs in, one of the commands above or a person's command (/as, /enter, /leave) without a
// screen name; help: the text /help shows. Returns false for /quit, which the caller ends on.
bool RunConsoleCommand(const ConsoleInput& in, Bot& bot, std::ostream& feedback,
                       std::string_view help);

// Writes "refused: why" to feedback.
void RefuseConsoleLine(std::ostream& feedback, std::string_view why);

}  // namespace infobot
