/*
 * Maps log levels to names and message prefixes through one table, so the tag Tagged puts on is
 * the one TakeLevel strips. A level missing from the table is treated as info.
 */
#include "common/log.h"

#include <array>

namespace infobot {
namespace {

struct LevelTag {
    LogLevel level;
    std::string_view name;
    std::string_view tag;
};

constexpr std::array<LevelTag, 4> kLevels = {{
    {LogLevel::kError, "error", "error: "},
    {LogLevel::kWarning, "warning", "warning: "},
    {LogLevel::kInfo, "info", ""},
    {LogLevel::kDebug, "debug", "debug: "},
}};

}  // namespace

std::string Tagged(LogLevel level, std::string_view message) {
    for (const LevelTag& l : kLevels) {
        if (l.level == level) return std::string(l.tag) + std::string(message);
    }
    return std::string(message);
}

LogLevel TakeLevel(std::string_view& message) {
    for (const LevelTag& l : kLevels) {
        // Each text starts with an empty tag, so without this test info would match before debug
        // is tried.
        if (!l.tag.empty() && message.starts_with(l.tag)) {
            message.remove_prefix(l.tag.size());
            return l.level;
        }
    }
    return LogLevel::kInfo;
}

std::string_view LevelName(LogLevel level) {
    for (const LevelTag& l : kLevels) {
        if (l.level == level) return l.name;
    }
    return "info";
}

}  // namespace infobot
