#include <cmath>

#include "chat/handlers.h"
#include "common/text.h"

namespace infobot {
namespace {

// Returns a whole number from 1 to n (1 when n is 0), from one draw of ctx.services.random.
std::size_t RandomIndex(ChatContext& ctx, std::size_t n) {
    const double r = ctx.services.random ? ctx.services.random() : 0.0;
    if (n == 0) return 1;
    const double scaled = std::floor(static_cast<double>(n) * r);
    // A draw outside [0, 1), or rounding of n * r up to n, must still give a position.
    if (!(scaled >= 0.0)) return 1;
    if (scaled >= static_cast<double>(n)) return n;
    return static_cast<std::size_t>(scaled) + 1;
}

// A row with both cells exactly two characters long ("No") has neither voice nor operator rank.
bool LacksQuoteRank(const MemberRow& row) {
    return CharCount(row[kVoiced]) == 2 && CharCount(row[kOP]) == 2;
}

}  // namespace

// Dispatch has found the sender's row; a sender without one hears nothing.
Flow CmdAddQuote(ChatContext& ctx, const ChatInput& in) {
    const std::string argument = Argument(in);
    const MemberRow& sender_row = ctx.state.lst[*in.sender_row];
    if (LacksQuoteRank(sender_row)) return Flow::kRunWholeLineTests;
    if (SwitchedOff(ctx, in)) return Flow::kEndLine;
    const std::string handle = sender_row[kHandle];
    ctx.state.List2.Add("[" + handle + "] " + argument);
    ctx.state.List2.RemoveDuplicates();
    Reply(ctx, "[" + handle + "] quote added.");
    return Flow::kEndLine;
}

Flow CmdQuote(ChatContext& ctx, const ChatInput& in) {
    const MemberList& lst = ctx.state.lst;
    // One quote for every row of the sender, not only the first.
    for (auto row = FirstRowOfSender(lst, in.sender); row;
         row = FirstRowOfSender(lst, in.sender, *row + 1)) {
        const SortedList& quotes = ctx.state.List2;
        const std::size_t k = RandomIndex(ctx, quotes.size()) - 1;
        // With an empty list the pick is position 0, which holds the empty text.
        Reply(ctx, k < quotes.size() ? quotes[k] : std::string());
    }
    return Flow::kRunWholeLineTests;
}

// Dispatch has found the sender's row; a sender without one hears nothing.
Flow CmdClearQuotes(ChatContext& ctx, const ChatInput& in) {
    if (CharCount(ctx.state.lst[*in.sender_row][kOP]) == 2) {
        Reply(ctx, "Access Denied");
        return Flow::kEndLine;
    }
    if (SwitchedOff(ctx, in)) return Flow::kEndLine;
    ctx.state.List2.Clear();
    Reply(ctx, "Quotes list has been cleared.");
    return Flow::kEndLine;
}

}  // namespace infobot
