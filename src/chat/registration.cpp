#include "chat/handlers.h"
#include "common/text.h"

namespace infobot {
namespace {

constexpr std::size_t kMaxHandle = 16;

std::string TooLongReply(const ChatInput& in) {
    return in.sender + ", Please try to keep you handle 16 characters or less.";
}

// Whether any row with this handle (case ignored) is locked.
bool HandleLocked(const MemberList& table, std::string_view handle) {
    for (const MemberRow& row : table) {
        if (EqualsNoCase(row[kHandle], handle) && row[kLocked] == "Yes") return true;
    }
    return false;
}

// The row registration makes for a new member.
MemberRow NewMember(ChatContext& ctx, const ChatInput& in, const std::string& handle) {
    MemberRow row;
    row[kHandle] = handle;
    row[kSNs] = StripSpaces(in.sender) + ",";
    row[kLocked] = "No";
    row[kSeen] = SeenText(ctx);
    row[kEnter] = "On";
    row[kVoiced] = "No";
    row[kOP] = "No";
    row[kMSG1] = "Welcome New member!";
    return row;
}

// Dispatch has found the sender's row.
Flow SetLocked(ChatContext& ctx, const ChatInput& in, const char* value, const char* reply) {
    MemberList& table = ctx.state.lst;
    const std::size_t row = *in.sender_row;
    table.SetCell(row, kLocked, value);
    Reply(ctx, "[" + table[row][kHandle] + reply);
    return Flow::kEndLine;
}

}  // namespace

// Its switch, checked by dispatch first, closes registration for everybody, members included.
Flow CmdHandle(ChatContext& ctx, const ChatInput& in) {
    const std::string handle = StripSpaces(Argument(in));
    if (CharCount(handle) > kMaxHandle) {
        Reply(ctx, TooLongReply(in));
        return Flow::kEndLine;
    }
    MemberList& table = ctx.state.lst;
    if (const auto own = FirstRowOfSender(table, in.sender)) {
        Reply(ctx, in.sender + ", your handle is " + table[*own][kHandle]);
        return Flow::kEndLine;
    }
    if (RowByHandle(table, handle)) {
        if (HandleLocked(table, handle)) {
            Reply(ctx, "Handle is locked");
            return Flow::kEndLine;
        }
        // Re-linking needs the handle spelled as stored; other case links nothing.
        const std::string key = StripSpaces(in.sender) + ",";
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i][kHandle] != handle) continue;
            table.SetCell(i, kSNs, table[i][kSNs] + key);
            Reply(ctx, "Welcome back " + table[i][kHandle]);
        }
        return Flow::kEndLine;
    }
    table.Append(NewMember(ctx, in, handle));
    Reply(ctx, handle + ", type .help for a list of commands.");
    return Flow::kRunWholeLineTests;
}

Flow CmdDel(ChatContext& ctx, const ChatInput& in) {
    if (!EqualsNoCase(Argument(in), "me")) return Flow::kRunWholeLineTests;
    if (SwitchedOff(ctx, in)) return Flow::kEndLine;
    MemberList& table = ctx.state.lst;
    const auto row = FirstRowOfSender(table, in.sender);
    if (!row) return RefuseNonMember(ctx, in);
    // The change comes before the reply that acknowledges it.
    const std::string removed = table[*row][kHandle];
    table.Erase(*row);
    Reply(ctx, "All info for " + removed + " has been removed.");
    return Flow::kEndLine;
}

Flow CmdNewHandle(ChatContext& ctx, const ChatInput& in) {
    const std::string handle = StripSpaces(Argument(in));
    if (CharCount(handle) > kMaxHandle) {
        Reply(ctx, TooLongReply(in));
        return Flow::kEndLine;
    }
    MemberList& table = ctx.state.lst;
    // Once one of the sender's rows has taken the new handle, the next ones find it taken.
    bool taken = false;
    for (const std::size_t i : RowsOfSender(table, in.sender)) {
        if (!taken) taken = RowByHandle(table, handle).has_value();
        if (taken) {
            Reply(ctx, "A member is already using the handle <b>" + handle + "</b>");
            continue;
        }
        const std::string old = table[i][kHandle];
        table.SetCell(i, kHandle, handle);
        Reply(ctx, old + "'s handle was changed to <b>" + handle);
    }
    return Flow::kRunWholeLineTests;
}

Flow CmdLock(ChatContext& ctx, const ChatInput& in) {
    return SetLocked(ctx, in, "Yes", "] is now locked.");
}

Flow CmdUnlock(ChatContext& ctx, const ChatInput& in) {
    return SetLocked(ctx, in, "No", "] is no longer locked.");
}

}  // namespace infobot
