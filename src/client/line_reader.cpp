/*
 * Gathers bytes in line_ until a newline ends the line, over as many chunks as that takes; a
 * caller repeats Next on the same chunk until kNeedMore, and uses line() before the next call
 * empties it.
 */
#include "client/line_reader.h"

namespace client {

LineReader::Result LineReader::Next(std::string_view& chunk) {
    if (complete_) {
        line_.clear();
        complete_ = false;
    }
    while (!chunk.empty()) {
        const std::size_t newline = chunk.find('\n');
        const std::string_view part = chunk.substr(0, newline);
        const bool ends = newline != std::string_view::npos;
        chunk.remove_prefix(ends ? newline + 1 : chunk.size());
        bool overflowed = false;
        if (!skipping_) {
            // With a cap of 5, "abc" then "def" would make 6: both are dropped, and skipping_
            // discards what follows.
            if (line_.size() + part.size() > cap_) {
                line_.clear();
                skipping_ = overflowed = true;
            } else {
                line_.append(part);
            }
        }
        if (ends) {
            const bool whole = !skipping_;
            skipping_ = false;
            if (whole) {
                complete_ = true;
                return Result::kLine;
            }
        }
        if (overflowed) return Result::kOverlong;
    }
    return Result::kNeedMore;
}

void LineReader::Clear() {
    line_.clear();
    complete_ = false;
    skipping_ = false;
}

}  // namespace client
