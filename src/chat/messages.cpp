#include "chat/handlers.h"
#include "chat/message_slots.h"
#include "common/log.h"
#include "common/text.h"

namespace infobot {
namespace {

constexpr std::size_t kMaxMessageLength = 400;

void NoteCut(ChatContext& ctx, std::string_view command, const std::string& author,
             std::size_t characters) {
    if (!ctx.services.log) return;
    ctx.services.log(Tagged(
        LogLevel::kWarning,
        std::string(command) + " from " + author + ": " +
            DecimalText(static_cast<long long>(characters)) + " characters cut to the " +
            DecimalText(static_cast<long long>(kMaxSlotCharacters)) + " a message slot holds"));
}

}  // namespace

// Dispatch has found the sender's row (a sender without one hears nothing) and checked the
// switch, whose reply says "have", not the "has" of the other switches.
Flow CmdMsg(ChatContext& ctx, const ChatInput& in) {
    MemberList& lst = ctx.state.lst;
    const std::string argument = Argument(in);
    const std::string sender_handle = lst[*in.sender_row][kHandle];

    // The target is cut off at the first comma as typed, blanks kept; without a comma there
    // is no target and the whole argument is the body.
    const std::size_t comma = InStr(argument, ",");
    const std::string target = comma == 0 ? std::string() : Left(argument, comma - 1);
    const std::string body = comma == 0 ? argument : TrimBlanks(Mid(argument, comma + 1));

    if (CharCount(body) > kMaxMessageLength) {
        Reply(ctx, sender_handle + ", please keep the msg's under 400 charactors");
        return Flow::kRunWholeLineTests;
    }
    // No member's handle is empty, so an empty target names nobody.
    if (target.empty()) return Flow::kRunWholeLineTests;
    const auto to = RowByHandle(lst, target);
    if (!to) return Flow::kRunWholeLineTests;

    for (int n = 1; n <= kMessageSlots; ++n) {
        if (!lst[*to][MessageSlot(n)].empty()) continue;
        std::string message = "[" + sender_handle + "] " + body;
        // Only a handle made long in the record editor can take a message past the cap.
        if (CutToSlot(message)) NoteCut(ctx, ".msg", sender_handle, CharCount(body));
        lst.SetCell(*to, MessageSlot(n), message);
        Reply(ctx, "msg to [" + lst[*to][kHandle] + "] Saved in slot " + DecimalText(n));
        return Flow::kRunWholeLineTests;
    }
    Reply(ctx, "[" + lst[*to][kHandle] + "'s] msg slots are full.");
    return Flow::kRunWholeLineTests;
}

Flow CmdMsgAll(ChatContext& ctx, const ChatInput& in) {
    MemberList& lst = ctx.state.lst;
    const std::string body = Argument(in);
    // Every row of the sender broadcasts in turn, each under its own handle.
    for (const std::size_t sender : RowsOfSender(lst, in.sender)) {
        if (sender >= lst.size()) break;
        if (lst[sender][kOP] == "No") {
            Reply(ctx, "Access Denied");
            return Flow::kRunWholeLineTests;
        }
        // The switch has no reply.
        if (SwitchedOff(ctx, in)) return Flow::kRunWholeLineTests;
        std::string message = "[" + lst[sender][kHandle] + "] " + body;
        // Stored in every row: a long one is cut to what a slot holds. The room hears the
        // usual reply (no reply of .msgall tells of a length); the log tells the operator.
        if (CutToSlot(message)) {
            NoteCut(ctx, ".msgall", std::string(lst[sender][kHandle]), CharCount(body));
        }
        for (std::size_t row = 0; row < lst.size(); ++row) lst.SetCell(row, kMSG1, message);
        Reply(ctx, "Msg saved in slot 1 of all members.");
    }
    return Flow::kRunWholeLineTests;
}

Flow CmdRead(ChatContext& ctx, const ChatInput& in) {
    if (!EqualsNoCase(Argument(in), "msg")) return Flow::kRunWholeLineTests;
    const auto sender = FirstRowOfSender(ctx.state.lst, in.sender);
    if (!sender) return RefuseNonMember(ctx, in);
    PlayBackMessages(ctx, *sender);
    return Flow::kRunWholeLineTests;
}

}  // namespace infobot
