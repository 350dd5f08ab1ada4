#include "chat/handlers.h"
#include "common/text.h"

namespace infobot {
namespace {

// Whether the line was said from the bot's own account: the sender equals the client's
// screen name exactly. With no welcome window the name is empty and nobody is the bot.
bool FromOwnAccount(ChatContext& ctx, const ChatInput& in) {
    const std::string own = ctx.aol.OwnScreenName();
    return !own.empty() && in.sender == own;
}

}  // namespace

Flow CmdX(ChatContext& ctx, const ChatInput& in) {
    const std::string wanted = Argument(in);
    if (FromOwnAccount(ctx, in)) ctx.aol.IgnoreByName(wanted, kTrue, kTrue);
    return Flow::kRunWholeLineTests;
}

Flow CmdUnx(ChatContext& ctx, const ChatInput& in) {
    const std::string wanted = Argument(in);
    if (FromOwnAccount(ctx, in)) ctx.aol.IgnoreByName(wanted, kTrue, kFalse);
    return Flow::kRunWholeLineTests;
}

Flow CmdEject(ChatContext& ctx, const ChatInput& in) {
    const std::string wanted = Argument(in);
    if (FromOwnAccount(ctx, in)) ctx.aol.EjectByName(wanted, kTrue);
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

Flow CmdExit(ChatContext& ctx, const ChatInput& in) {
    if (!FromOwnAccount(ctx, in)) return Flow::kRunWholeLineTests;
    // At once: no reply, and none of the shut-down steps, so nothing is saved.
    if (ctx.end_program) ctx.end_program();
    return Flow::kEndLine;
}

}  // namespace infobot
