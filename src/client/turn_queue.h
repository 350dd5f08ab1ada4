#pragma once

// Lines waiting for several people, sent in turns: each person's lines wait in their own
// queue, and the queues take turns a line at a time, so one person with many lines waiting
// does not keep everybody else waiting behind them. A line may go out in pieces; the pieces
// of one line stay together. Bounded: beyond a number of lines waiting in all, or for one
// person, a new line is refused (the caller decides what becomes of it).

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace client {

template <typename Piece>
class TurnQueue {
public:
    TurnQueue(std::size_t max_lines, std::size_t max_lines_each)
        : max_lines_(max_lines), max_lines_each_(max_lines_each) {}

    // Adds one line for who, as its pieces (at least one); false when it does not fit.
    bool Push(const std::string& who, std::vector<Piece> pieces) {
        if (pieces.empty() || lines_ >= max_lines_) return false;
        auto [it, added] = waiting_.try_emplace(who);
        if (it->second.size() >= max_lines_each_) return false;
        if (added || it->second.empty()) turns_.push_back(who);
        it->second.push_back(std::move(pieces));
        ++lines_;
        return true;
    }

    bool empty() const { return lines_ == 0; }
    // Lines not wholly sent, the one going out included.
    std::size_t lines() const { return lines_; }
    // Whether a line has gone out in part: its next piece comes before anything else.
    bool InLine() const { return next_piece_ < current_.size(); }

    // The next piece: the rest of the line going out, else the first of the oldest line of
    // the person whose turn it is. Not to be called when empty.
    Piece Pop() {
        if (!InLine()) StartLine();
        Piece piece = std::move(current_[next_piece_++]);
        if (!InLine()) {
            current_.clear();
            next_piece_ = 0;
            --lines_;
        }
        return piece;
    }

private:
    void StartLine() {
        const std::string who = std::move(turns_.front());
        turns_.pop_front();
        const auto it = waiting_.find(who);
        // Whoever has a turn has a line waiting.
        if (it == waiting_.end() || it->second.empty()) return;
        current_ = std::move(it->second.front());
        next_piece_ = 0;
        it->second.pop_front();
        // Back to the end of the turns while lines are waiting; forgotten once none are.
        if (it->second.empty()) {
            waiting_.erase(it);
        } else {
            turns_.push_back(who);
        }
    }

    std::size_t max_lines_;
    std::size_t max_lines_each_;
    std::unordered_map<std::string, std::deque<std::vector<Piece>>> waiting_;
    std::deque<std::string> turns_;  // people with lines waiting, whose turn is first first
    std::vector<Piece> current_;     // the line going out
    std::size_t next_piece_ = 0;
    std::size_t lines_ = 0;
};

}  // namespace client
