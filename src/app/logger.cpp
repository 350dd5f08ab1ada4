/*
 * Turns each message into one flushed line that starts with a timestamp or with the journal's
 * priority prefix. The style is fixed when a Logger is built; StyleFor works out which one suits a
 * stream.
 */
#include "app/logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace infobot {
namespace {

// The priority prefix the journal reads off a line (sd-daemon's <N>).
std::string_view JournalPrefix(LogLevel level) {
    switch (level) {
        case LogLevel::kError:
            return "<3>";
        case LogLevel::kWarning:
            return "<4>";
        case LogLevel::kInfo:
            return "<6>";
        case LogLevel::kDebug:
            return "<7>";
    }
    // Reached only by a value outside the enumerators, which is then logged like information.
    return "<6>";
}

std::string TimeText(const DateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

}  // namespace

Logger::Logger(std::ostream& out, Style style, bool verbose, Clock& clock)
    : out_(out), style_(style), verbose_(verbose), clock_(clock) {}

void Logger::Write(std::string_view message) {
    const LogLevel level = TakeLevel(message);
    Write(level, message);
}

void Logger::Write(LogLevel level, std::string_view message) {
    // Dropped before the clock is read or a line is built.
    if (level == LogLevel::kDebug && !verbose_) return;
    std::string line;
    if (style_ == Style::kJournal) {
        line = JournalPrefix(level);
    } else {
        line = TimeText(clock_.Now()) + " ";
    }
    line += LevelName(level);
    line += ": ";
    // One message, one line, whatever it carries.
    for (const char c : message) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
    line.push_back('\n');
    out_ << line;
    out_.flush();
}

Logger::Style Logger::StyleFor(const std::ostream& out) {
    // Compares the stream objects themselves, since only std::cerr is known here to write to
    // STDERR_FILENO.
    if (&out != &std::cerr) return Style::kTimestamps;
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr) return Style::kTimestamps;
    // "device:inode" of the journal's socket; stderr may since have been sent elsewhere.
    unsigned long long device = 0, inode = 0;
    struct stat status {};
    // With "8:1234", standard error must be device 8, inode 1234. After a redirection to a file
    // the numbers differ, and the log keeps its own timestamps.
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2 ||
        ::fstat(STDERR_FILENO, &status) != 0) {
        return Style::kTimestamps;
    }
    return status.st_dev == device && status.st_ino == inode ? Style::kJournal : Style::kTimestamps;
}

}  // namespace infobot
