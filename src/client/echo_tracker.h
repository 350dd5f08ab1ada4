#pragma once

// The lines the bot said that a network echoes back: a network that shows the bot its own
// lines (IRC's echo-message) shows each piece as the room saw it, and the room shows the
// line as typed once its last piece is back. Any room service can use it.

#include <deque>
#include <string>

namespace client {

class EchoTracker {
public:
    // A piece of a line went out; shown is its line as typed when it is the line's last
    // piece, else empty.
    void Sent(std::string shown);
    // Returns whether pieces sent are still waiting for their echo.
    bool Awaiting() const { return !pieces_.empty(); }
    // The echo of the oldest piece still waiting is back: returns the line to show now (its
    // line as typed on its last piece, else empty). Empty when nothing is waiting.
    std::string Echoed();
    // The oldest piece still waiting never comes back (the network refused it).
    void Refused();
    // The connection is gone: whether the room saw what is still waiting is unknown.
    void Clear() { pieces_.clear(); }

private:
    std::deque<std::string> pieces_;  // per piece sent: its line as typed, or ""
};

}  // namespace client
