#pragma once

// The command registry: every command and room notice the bot answers, one row each, in
// dispatch order. A row says how the line is matched, how a user types the command and what
// it does (the commands list is made from that), who may use it, the switch that gates it
// with the reply when that switch is off, what a sender without a row hears, which of
// those checks dispatch makes before the handler, and the handler.
//
// To add a command: write its handler in the source of its group (declared in handlers.h)
// and give it a row in commands.cpp, at its place in the dispatch order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bot/switches.h"
#include "chat/chat_context.h"
#include "chat/command_list.h"

namespace infobot {

// Who may use a command. Dispatch tests the bot's own account and membership where the row
// asks it to; each rank command tests its rank itself, each in its own way (some test a
// cell's length, some its value).
enum class Access : std::uint8_t { kAnyone, kMember, kVoiced, kOperator, kOwnAccount };

// How a row matches a line.
enum class Match : std::uint8_t {
    kWord,           // the lower-cased command word equals the name
    kLine,           // the lower-cased line equals "." and the name
    kRoomArrival,    // a room notice of an arrival
    kRoomDeparture,  // a room notice of a departure
};

// The checks dispatch makes before the handler, in this order: the bot's own account (a line
// from anybody else is passed over without a word), membership (a sender without a row gets
// the row's not_member answer), the switch (unticked: the disabled reply, and the line ends).
// A command that checks in another order, or inside a loop over the sender's rows, makes the
// checks itself, from the same row (SwitchedOff, RefuseNonMember).
inline constexpr unsigned kCheckOwnAccount = 1;
inline constexpr unsigned kCheckMember = 2;
inline constexpr unsigned kCheckSwitch = 4;

// What a sender without a row hears: the sender's name and reply (nothing when reply is
// empty), and how the line goes on.
struct Refusal {
    std::string_view reply;
    Flow flow = Flow::kRunWholeLineTests;
};

struct Command {
    std::string_view name;  // the command word, or the whole line without its dot
    Match match = Match::kWord;
    std::string_view syntax = {};  // as a user types it; empty: not listed (room notices)
    std::string_view help = {};    // one line for the commands list
    Access access = Access::kAnyone;
    std::optional<Switch> gate = std::nullopt;  // the switch that turns it off, if any
    std::string_view disabled_reply = {};       // said when the switch is off; empty: nothing
    Refusal not_member = {};
    unsigned checks = 0;  // the kCheck... that dispatch makes
    CommandHandler handler = nullptr;
};

// Every row, in dispatch order: the command words first, then the whole-line tests.
std::span<const Command> Commands();
// The rows matched by the command word, in dispatch order.
std::span<const Command> CommandWords();
// The rows tested against the whole line, in dispatch order.
std::span<const Command> WholeLineTests();

// Returns the row of a lower-cased command word, or nullptr.
const Command* FindCommandWord(std::string_view word);
// Returns whether a row matches a line that carries no command word or one that matched
// nothing, or has finished its command.
bool MatchesWholeLine(const Command& command, const ChatInput& in);

}  // namespace infobot
