#pragma once

// The rule every face of Form1 keeps for its events: an event that changes the state waits
// while the bot is inside a chat line, so a handler never sees rows vanish under it, and
// runs between lines, on the bot's thread.

#include <functional>
#include <vector>

namespace infobot::form1 {

class EventGate {
public:
    // Runs action now, or once the chat line in hand is done.
    void Run(std::function<void()> action);
    // Runs the actions that waited here; those that still must wait stay.
    void RunDeferred();

    // True while the bot is in the middle of a chat line.
    std::function<bool()> busy;
    // Where an action goes that must wait: the host's tasks for the bot's thread
    // (BotHost::Post), run between chat lines. Unset: it waits here until RunDeferred.
    std::function<void(std::function<void()>)> post;

private:
    std::vector<std::function<void()>> deferred_;
};

}  // namespace infobot::form1
