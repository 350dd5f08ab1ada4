#include "chat/handlers.h"

namespace infobot {

Flow CmdWhois(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdInfo(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdStatus(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdHelp(ChatContext& ctx, const ChatInput& in) {
    Reply(ctx, "[<a href=\"" + ctx.settings.Get("commands_page") + "\">" + in.sender +
                   " click here for list of commands</a>]");
    return Flow::kFinished;
}

}  // namespace infobot
