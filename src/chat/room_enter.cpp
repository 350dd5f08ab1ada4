#include "chat/handlers.h"
#include "common/text.h"

namespace infobot {
namespace {

// "On" or "Off" for an argument of on or off (case ignored); empty for anything else.
std::string Setting(std::string_view argument) {
    if (EqualsNoCase(argument, "on")) return "On";
    if (EqualsNoCase(argument, "off")) return "Off";
    return {};
}

// These two commands test the length of the OP cell, not its value: "No" is refused.
bool MayChangeRoomEnter(const MemberRow& row) { return CharCount(row[kOP]) != 2; }

}  // namespace

// Dispatch has found the sender's row for all three commands.

Flow CmdEnter(ChatContext& ctx, const ChatInput& in) {
    const std::string setting = Setting(Argument(in));
    MemberList& table = ctx.state.lst;
    const std::size_t row = *in.sender_row;
    if (setting.empty()) return Flow::kRunWholeLineTests;
    table.SetCell(row, kEnter, setting);
    Reply(ctx, table[row][kHandle] + ", your chat enter is now " + LCase(setting) + ".");
    return Flow::kRunWholeLineTests;
}

Flow CmdRoomEnter(ChatContext& ctx, const ChatInput& in) {
    const std::string setting = Setting(Argument(in));
    if (!MayChangeRoomEnter(ctx.state.lst[*in.sender_row]) || setting.empty()) {
        return Flow::kEndLine;
    }
    ctx.state.lblEnter = setting;
    Reply(ctx, "\"Room Enter\" is now " + LCase(setting) + ".");
    return Flow::kRunWholeLineTests;
}

Flow CmdAllEnter(ChatContext& ctx, const ChatInput& in) {
    const std::string setting = Setting(Argument(in));
    MemberList& table = ctx.state.lst;
    if (!MayChangeRoomEnter(table[*in.sender_row]) || setting.empty()) return Flow::kEndLine;
    for (std::size_t member = 0; member < table.size(); ++member) {
        table.SetCell(member, kEnter, setting);
    }
    Reply(ctx, "All members \"Room Enter\" had been set to [" + LCase(setting) + "].");
    return Flow::kEndLine;
}

}  // namespace infobot
