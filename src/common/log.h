#pragma once

// Levels of the operator's log. A log callback takes one message; a message may begin with
// its level's tag ("error: ", "warning: ", "debug: "), and one without a tag is info. The
// host decides what to show and how (time, level, the journal's priority).

#include <string>
#include <string_view>

namespace infobot {

enum class LogLevel { kError, kWarning, kInfo, kDebug };

// Returns message with the tag of level in front (info has none).
std::string Tagged(LogLevel level, std::string_view message);

// Returns the level of message and takes its tag off.
LogLevel TakeLevel(std::string_view& message);

// Returns the name of level ("error", "warning", "info", "debug").
std::string_view LevelName(LogLevel level);

}  // namespace infobot
