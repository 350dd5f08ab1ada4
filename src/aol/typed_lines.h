#pragma once

// The lines the bot typed into the chat room that have not come back through the chat scan
// yet. A line the room shows from the bot's own account is the echo of one of them when it
// has the same text; the scan drops it, so the bot never acts on what it said itself,
// while a line a person types from the bot's account is still handled.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace infobot {

class TypedLines {
public:
    // More typed lines than this waiting: the oldest is given up.
    static constexpr std::size_t kMaxWaiting = 10000;
    // A typed line passed over by this many later echoes is taken as lost (the room shows
    // the account's lines in the order they were typed).
    static constexpr int kMaxPassed = 64;

    // Notes a line typed into the chat input box. Blank lines are not noted: they come
    // back as nothing to act on, or not at all.
    void Add(std::string_view text);
    // Returns whether text is the text of a waiting line. Cheap: no line is consumed.
    bool Holds(std::string_view text) const;
    // Consumes the oldest waiting line with this text; returns whether there was one.
    bool Take(std::string_view text);

    std::size_t size() const { return waiting_.size(); }

private:
    struct Waiting {
        std::string text;
        int passed = 0;  // later echoes seen before this one
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    void ForgetAt(std::size_t index);

    std::deque<Waiting> waiting_;  // oldest first
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> counts_;
};

}  // namespace infobot
