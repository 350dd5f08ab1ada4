#pragma once

// What a chat command works with: the bot's state and its ways out (the room, the clock,
// the web, chance), passed explicitly to every handler; and the parsed chat line.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "aol/aol.h"
#include "bot/bot_state.h"
#include "bot/settings.h"
#include "common/clock.h"
#include "web/page_fetcher.h"
#include "web/weather_mod.h"

namespace infobot {

struct ChatContext {
    BotState& state;
    Aol& aol;
    Clock& clock;
    const Settings& settings;
    PageFetcher& fetcher;
    // Draws a number evenly distributed in [0, 1).
    std::function<double()> random;
    // Ends the program at once, without the shut-down sequence.
    std::function<void()> end_program;
    // The operator's log (never the room).
    std::function<void(std::string_view)> log;
    // The last weather values, kept between lookups.
    WeatherMod weather{};
};

// One chat line as the handlers see it.
struct ChatInput {
    std::string sender;  // the screen name as the room shows it
    std::string line;    // the text without leading and trailing blanks
    std::string word;    // the command word, lower-cased; empty when there is none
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

// Returns "Sorry but \"" + what + "\" has been disabled.".
std::string DisabledReply(std::string_view what);

}  // namespace infobot
