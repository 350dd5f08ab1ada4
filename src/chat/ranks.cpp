#include <cstdint>
#include <limits>
#include <optional>

#include "chat/handlers.h"
#include "chat/protected_names.h"
#include "common/text.h"

namespace infobot {
namespace {

// "No" and the empty text do not hold a rank; "by " and a screen name does.
bool HoldsRank(const std::string& cell) { return CharCount(cell) > 2; }

// Whether the sender's row is refused by ".devoice", ".op" and ".deop": only an OP cell of
// exactly two characters is, so an empty cell passes.
bool OpCellIsTwoLong(const MemberRow& row) { return CharCount(row[kOP]) == 2; }

// What ".devoice", ".op" and ".deop" do to the target row.
struct RankChange {
    Column cell;
    bool grant;  // "by " + sender and a locked handle; otherwise "No"
    std::string_view reply_text;
    bool protected_names;
};

Flow ChangeRank(ChatContext& ctx, const ChatInput& in, const RankChange& change) {
    const std::string argument = Argument(in);
    if (change.protected_names && BanForProtectedName(ctx, in, argument, in.sender)) {
        return Flow::kEndLine;
    }
    MemberList& lst = ctx.state.lst;
    // Every row of the sender is tested in turn; a later row may still be refused.
    for (auto row = FirstRowOfSender(lst, in.sender); row;
         row = FirstRowOfSender(lst, in.sender, *row + 1)) {
        if (OpCellIsTwoLong(lst[*row])) {
            Reply(ctx, "Access Denied");
            return Flow::kEndLine;
        }
        if (SwitchedOff(ctx, in)) return Flow::kEndLine;
        const auto target = RowByHandle(lst, argument);
        if (!target) continue;
        if (change.grant) {
            lst.SetCell(*target, change.cell, "by " + in.sender);
            lst.SetCell(*target, kLocked, "Yes");
        } else {
            lst.SetCell(*target, change.cell, "No");
        }
        Reply(ctx, lst[*target][kHandle] + std::string(change.reply_text) + in.sender);
        return Flow::kEndLine;
    }
    Reply(ctx, argument + ", is not a current member.");
    return Flow::kRunWholeLineTests;
}

// Lists the rows holding the rank in cell, once for every row of the sender, numbering on
// across the listings with a 16-bit counter that stops at 32767.
Flow ListRank(ChatContext& ctx, const ChatInput& in, Column cell,
              bool (*refused)(const MemberRow& sender_row)) {
    std::int16_t counter = 0;
    const MemberList& lst = ctx.state.lst;
    for (auto row = FirstRowOfSender(lst, in.sender); row;
         row = FirstRowOfSender(lst, in.sender, *row + 1)) {
        if (refused(lst[*row])) {
            Reply(ctx, "Access Denied");
            return Flow::kEndLine;
        }
        // Each row is read when reached, as the table stood after the previous reply.
        for (std::size_t i = 0; i < lst.size(); ++i) {
            if (!HoldsRank(lst[i][cell])) continue;
            // Past 32767 the 16-bit add overflows; that step is skipped and the number stays.
            if (counter < std::numeric_limits<std::int16_t>::max()) ++counter;
            Reply(ctx, "[" + DecimalText(counter) + "] " + lst[i][kHandle]);
        }
    }
    return Flow::kRunWholeLineTests;
}

}  // namespace

// Dispatch has found the sender's row.
Flow CmdVoice(ChatContext& ctx, const ChatInput& in) {
    const std::string argument = Argument(in);
    MemberList& lst = ctx.state.lst;
    // Unlike its twins, ".voice" also refuses an empty OP cell.
    if (CharCount(lst[*in.sender_row][kOP]) <= 2) {
        Reply(ctx, "Access Denied");
        return Flow::kEndLine;
    }
    if (SwitchedOff(ctx, in)) return Flow::kEndLine;
    const auto target = RowByHandle(lst, argument);
    if (!target) {
        Reply(ctx, argument + ", is not a current member.");
        return Flow::kRunWholeLineTests;
    }
    lst.SetCell(*target, kVoiced, "by " + in.sender);
    lst.SetCell(*target, kLocked, "Yes");
    Reply(ctx, lst[*target][kHandle] + ", Voiced by " + in.sender);
    return Flow::kEndLine;
}

Flow CmdDevoice(ChatContext& ctx, const ChatInput& in) {
    return ChangeRank(ctx, in, {kVoiced, false, ", deVoiced by ", true});
}

Flow CmdOp(ChatContext& ctx, const ChatInput& in) {
    return ChangeRank(ctx, in, {kOP, true, ", OP'ed by ", false});
}

Flow CmdDeop(ChatContext& ctx, const ChatInput& in) {
    return ChangeRank(ctx, in, {kOP, false, ", deOP'ed by ", true});
}

Flow CmdOpList(ChatContext& ctx, const ChatInput& in) {
    return ListRank(ctx, in, kOP, [](const MemberRow& row) { return row[kOP] == "No"; });
}

Flow CmdVList(ChatContext& ctx, const ChatInput& in) {
    return ListRank(ctx, in, kVoiced,
                    [](const MemberRow& row) { return row[kVoiced] == "No" && row[kOP] == "No"; });
}

}  // namespace infobot
