#include "chat/handlers.h"
#include "chat/protected_names.h"
#include "common/text.h"

namespace infobot {
namespace {

// Voiced members and operators pass; only a row with both cells exactly two characters long
// (the "No" of a member without rank) is refused.
bool LacksBanRank(const MemberRow& row) {
    return CharCount(row[kVoiced]) == 2 && CharCount(row[kOP]) == 2;
}

// Runs step once for every row of the sender; step returns false to end the line.
template <typename Step>
Flow ForEachSenderRow(ChatContext& ctx, const ChatInput& in, Step step) {
    const MemberList& lst = ctx.state.lst;
    for (auto row = FirstRowOfSender(lst, in.sender); row;
         row = FirstRowOfSender(lst, in.sender, *row + 1)) {
        if (!step(lst[*row])) return Flow::kEndLine;
    }
    return Flow::kRunWholeLineTests;
}

}  // namespace

Flow CmdBan(ChatContext& ctx, const ChatInput& in) {
    const std::string argument = Argument(in);
    if (BanForProtectedName(ctx, in, argument, in.sender)) return Flow::kEndLine;
    return ForEachSenderRow(ctx, in, [&](const MemberRow& row) {
        if (LacksBanRank(row)) {
            Reply(ctx, "Access Denied");
            return false;
        }
        if (SwitchedOff(ctx, in)) return false;
        ctx.state.List1.Add(ScreenNameKey(argument));
        ctx.state.List1.RemoveDuplicates();
        Reply(ctx, "[" + argument + "] is now being blocked.");
        return true;
    });
}

Flow CmdUnban(ChatContext& ctx, const ChatInput& in) {
    const std::string argument = Argument(in);
    if (BanForProtectedName(ctx, in, argument, ScreenNameKey(in.sender))) {
        return Flow::kEndLine;
    }
    return ForEachSenderRow(ctx, in, [&](const MemberRow& row) {
        if (LacksBanRank(row)) {
            Reply(ctx, "Access Denied");
            return false;
        }
        if (SwitchedOff(ctx, in)) return false;
        // Whole entries, blanks significant: "Bad Guy" does not lift the entry "badguy".
        SortedList& banned = ctx.state.List1;
        for (std::size_t i = banned.size(); i-- > 0;) {
            if (EqualsNoCase(banned[i], argument)) banned.RemoveAt(i);
        }
        Reply(ctx, "[" + argument + "] is no longer being blocked.");
        return true;
    });
}

Flow CmdBanList(ChatContext& ctx, const ChatInput& in) {
    return ForEachSenderRow(ctx, in, [&](const MemberRow& row) {
        if (LacksBanRank(row)) {
            Reply(ctx, "Access Denied");
            return false;
        }
        if (SwitchedOff(ctx, in)) return false;
        const SortedList& banned = ctx.state.List1;
        if (banned.empty()) Reply(ctx, in.sender + ", no one is banned.");
        // The count is taken once; an entry gone by the time it is reached is skipped.
        const std::size_t count = banned.size();
        for (std::size_t p = 0; p < count && p < banned.size(); ++p) {
            Reply(ctx, "[" + DecimalText(static_cast<long long>(p + 1)) + "] " + banned[p]);
        }
        return true;
    });
}

// Dispatch has found the sender's row; a sender without one hears nothing.
Flow CmdClearBan(ChatContext& ctx, const ChatInput& in) {
    if (CharCount(ctx.state.lst[*in.sender_row][kOP]) == 2) {
        Reply(ctx, "Access Denied");
        return Flow::kEndLine;
    }
    if (SwitchedOff(ctx, in)) return Flow::kEndLine;
    ctx.state.List1.Clear();
    Reply(ctx, "Banned list has been cleared.");
    return Flow::kEndLine;
}

}  // namespace infobot
