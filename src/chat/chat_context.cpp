/*
 * Helpers shared by the chat command handlers, which answer the room and decide whether a command
 * may go on. SwitchedOff and RefuseNonMember take their replies from the registry row in
 * in.command, so it must be set before they run.
 */
#include "chat/chat_context.h"

#include "chat/commands.h"
#include "common/text.h"

namespace infobot {

void Reply(ChatContext& ctx, std::string_view text) { ctx.aol.ChatSend(text); }

std::string Argument(const ChatInput& in) { return Mid(in.line, CharCount(in.word) + 3); }

std::string SeenText(ChatContext& ctx) {
    return FormatDateTime(ctx.services.clock.Now()) + "|" +
           ctx.aol.WindowTitle(ctx.aol.FindChatRoom());
}

bool FromOwnAccount(ChatContext& ctx, const ChatInput& in) {
    const std::string own = ctx.aol.OwnScreenName();
    // The empty test keeps a line with an empty sender from matching when the client's name is
    // unknown.
    return !own.empty() && in.sender == own;
}

bool SwitchedOff(ChatContext& ctx, const ChatInput& in) {
    const Command& command = *in.command;
    if (!command.gate || ctx.state.Enabled(*command.gate)) return false;
    if (!command.disabled_reply.empty()) Reply(ctx, command.disabled_reply);
    return true;
}

Flow RefuseNonMember(ChatContext& ctx, const ChatInput& in) {
    const Refusal& refusal = in.command->not_member;
    if (!refusal.reply.empty()) Reply(ctx, in.sender + std::string(refusal.reply));
    return refusal.flow;
}

}  // namespace infobot
