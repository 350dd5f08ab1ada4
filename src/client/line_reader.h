#pragma once

// Reads the lines of a line-based network out of the bytes as they arrive: whole lines are
// handed on at once, the start of an unfinished one is kept, and a line longer than a cap
// is dropped as it arrives, so that garbage costs no more memory than the cap. Any room
// service over a line protocol can use it.

#include <cstddef>
#include <string>
#include <string_view>

namespace client {

class LineReader {
public:
    enum class Result {
        kLine,      // line() holds a whole line, without its '\n'
        kOverlong,  // a line grew past the cap: it is dropped up to its '\n'
        kNeedMore,  // the bytes are used up without finishing a line
    };

    // Lines longer than cap bytes are dropped.
    explicit LineReader(std::size_t cap) : cap_(cap) {}

    // Takes bytes off the front of chunk up to the end of the next line and says what came
    // of them. An overlong line is reported once, when it passes the cap.
    Result Next(std::string_view& chunk);
    // The line last reported by kLine.
    const std::string& line() const { return line_; }
    // Returns whether the bytes taken last were the middle of an overlong line.
    bool skipping() const { return skipping_; }
    // Forgets any unfinished line (the connection is gone).
    void Clear();

private:
    std::size_t cap_;
    std::string line_;
    bool complete_ = false;  // line_ was handed on: the next byte starts a new line
    bool skipping_ = false;  // dropping the rest of an overlong line
};

}  // namespace client
