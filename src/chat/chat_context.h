#pragma once

// What a chat command works with: the bot's state and its ways out (the room, the clock,
// the web, chance), passed explicitly to every handler; and the parsed chat line.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "aol/aol.h"
#include "bot/bot_state.h"
#include "bot/settings.h"
#include "common/clock.h"
#include "web/page_fetcher.h"
#include "web/weather_mod.h"

namespace infobot {

// What the bot uses of the world besides the chat client; the host gives it these.
struct BotServices {
    Clock& clock;
    const Settings& settings;
    PageFetcher& fetcher;
    // Draws a number evenly distributed in [0, 1).
    std::function<double()> random;
    // Ends the program at once, without the shut-down sequence.
    std::function<void()> end_program;
    // The operator's log (never the room).
    std::function<void(std::string_view)> log;
};

struct ChatContext {
    BotState& state;
    Aol& aol;
    BotServices services;
    // The last weather values, kept between lookups.
    WeatherMod weather{};
};

struct Command;

// One chat line as the handlers see it.
struct ChatInput {
    std::string sender;  // the screen name as the room shows it
    std::string line;    // the text without leading and trailing blanks
    std::string word;    // the command word, lower-cased; empty when there is none
    // The registry row being run (commands.h).
    const Command* command = nullptr;
    // The sender's first row, when dispatch checked membership for the command.
    std::optional<std::size_t> sender_row = std::nullopt;
};

// How a handler leaves the line: nothing more is done, or the whole-line tests still run.
enum class Flow { kEndLine, kRunWholeLineTests };

using CommandHandler = Flow (*)(ChatContext&, const ChatInput&);

// Sends one reply to the room.
void Reply(ChatContext& ctx, std::string_view text);

// Returns the line from character position (length of the command word + 3) on.
std::string Argument(const ChatInput& in);

// Returns the seen text: local date, a blank, local time, "|", the chat room's title.
std::string SeenText(ChatContext& ctx);

// Returns whether the line was said from the bot's own account: the sender equals the
// client's screen name exactly. With no welcome window the name is empty and nobody is.
bool FromOwnAccount(ChatContext& ctx, const ChatInput& in);

// Returns whether the command's switch is unticked, after saying the command's disabled
// reply (when it has one).
bool SwitchedOff(ChatContext& ctx, const ChatInput& in);

// Answers a sender without a row as the command does; returns how the line goes on.
Flow RefuseNonMember(ChatContext& ctx, const ChatInput& in);

}  // namespace infobot
