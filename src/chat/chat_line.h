#pragma once

// The chat-line handler: the bot's one entry point for chat. It recounts, drops banned
// senders, parses the command word and runs the two dispatch tables.

#include <array>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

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

    // The ChatLine event: handles one line. Lines come one at a time: the chat scan holds
    // back a line that arrives during a reply until this has returned (ChatScan::Scan), so
    // nothing here waits or nests. A call made while a line is in hand would nest inside its
    // handler; it is refused and logged as an error instead.
    void ChatLine(const std::string& sender, const std::string& text);
    bool busy() const { return busy_; }
    // Takes no more lines: the one in hand is finished, later ones are ignored.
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
};

}  // namespace infobot
