#include "chat/handlers.h"
#include "common/text.h"

namespace infobot {

// ".x", ".unx", ".eject" and ".exit" come only from the bot's own account: dispatch passes
// over the line of anybody else without a word.

Flow CmdX(ChatContext& ctx, const ChatInput& in) {
    ctx.aol.IgnoreByName(Argument(in), NameMatch::kPart, IgnoreAction::kIgnore);
    return Flow::kRunWholeLineTests;
}

Flow CmdUnx(ChatContext& ctx, const ChatInput& in) {
    ctx.aol.IgnoreByName(Argument(in), NameMatch::kPart, IgnoreAction::kUnignore);
    return Flow::kRunWholeLineTests;
}

Flow CmdEject(ChatContext& ctx, const ChatInput& in) {
    ctx.aol.EjectByName(Argument(in), NameMatch::kPart);
    return Flow::kRunWholeLineTests;
}

Flow CmdPr(ChatContext& ctx, const ChatInput& in) {
    const std::string room = Argument(in);
    // Once per row of the sender: a second operator row sends the client there again.
    for (auto row = FirstRowOfSender(ctx.state.lst, in.sender); row;
         row = FirstRowOfSender(ctx.state.lst, in.sender, *row + 1)) {
        if (CharCount(ctx.state.lst[*row][kOP]) == 2) {
            Reply(ctx, "Access Denied");
            return Flow::kEndLine;
        }
        ctx.aol.GoPrivateRoom(room);
    }
    return Flow::kRunWholeLineTests;
}

Flow CmdExit(ChatContext& ctx, const ChatInput& /*in*/) {
    // At once: no reply, and none of the shut-down steps, so nothing is saved.
    if (ctx.services.end_program) ctx.services.end_program();
    return Flow::kEndLine;
}

}  // namespace infobot
