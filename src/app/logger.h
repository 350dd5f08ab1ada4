#pragma once

// The operator's log: one line per message, with the local time and the level; under
// systemd's journal (which keeps its own time) with the journal's priority prefix instead.
// Debug lines (the room's chat among them) are written only when asked for (--verbose).

#include <functional>
#include <ostream>
#include <string_view>

#include "common/clock.h"
#include "common/log.h"

namespace infobot {

class Logger {
public:
    enum class Style { kTimestamps, kJournal };

    Logger(std::ostream& out, Style style, bool verbose, Clock& clock);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Writes message (tagged with its level, see common/log.h) as one line.
    void Write(std::string_view message);
    // Writes message at level.
    void Write(LogLevel level, std::string_view message);
    // This log as a callback for the parts of the bot.
    std::function<void(std::string_view)> Callback() {
        return [this](std::string_view message) { Write(message); };
    }

    // The style for a log written to out: the journal's when out is standard error and
    // that is the stream systemd named in JOURNAL_STREAM.
    static Style StyleFor(const std::ostream& out);

private:
    std::ostream& out_;
    Style style_;
    bool verbose_;
    Clock& clock_;
};

}  // namespace infobot
