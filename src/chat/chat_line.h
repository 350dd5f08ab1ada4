#pragma once

// The chat-line handler: the bot's one entry point for chat. It recounts, drops banned
// senders, parses the command word and runs the two dispatch tables.

#include <array>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "chat/chat_context.h"

namespace infobot {

struct CommandEntry {
    std::string_view word;
    CommandHandler handler;
};

struct WholeLineEntry {
    std::string_view name;
    bool (*matches)(const ChatInput& in);
    CommandHandler handler;
};

// The command word table, in dispatch order.
extern const std::array<CommandEntry, 42> kCommandTable;
// The whole-line tests, in dispatch order.
extern const std::array<WholeLineEntry, 13> kWholeLineTable;

// Returns the command word of a trimmed line, as typed (not lower-cased).
std::string ParseCommandWord(std::string_view line);

// Returns whether the sender, or the handle of a row that belongs to the sender, is banned.
bool IsBannedSender(const BotState& state, std::string_view sender);

class ChatIntake {
public:
    explicit ChatIntake(ChatContext& ctx) : ctx_(ctx) {}

    // The ChatLine event. A line that arrives while another is being handled is queued and
    // handled as soon as that one is done.
    void ChatLine(const std::string& sender, const std::string& text);
    bool busy() const { return busy_; }
    // Takes no more lines: the one in hand is finished, the queued ones are dropped.
    void Stop();

    // Called after each line is handled: first line_done (the bot commits its changes),
    // then after_line (a window that shows the state refreshes here).
    std::function<void()> line_done;
    std::function<void()> after_line;

private:
    // Runs one line, then commits and refreshes.
    void Process(const std::string& sender, const std::string& text);
    void Dispatch(const std::string& sender, const std::string& text);
    void LogFailure(std::string_view what, const std::exception& e) noexcept;

    ChatContext& ctx_;
    bool busy_ = false;
    bool stopped_ = false;
    std::deque<std::pair<std::string, std::string>> queued_;
};

}  // namespace infobot
