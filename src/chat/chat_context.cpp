#include "chat/chat_context.h"

#include "common/text.h"

namespace infobot {

void Reply(ChatContext& ctx, std::string_view text) { ctx.aol.ChatSend(text); }

std::string Argument(const ChatInput& in) { return Mid(in.line, CharCount(in.word) + 3); }

std::string SeenText(ChatContext& ctx) {
    return FormatDateTime(ctx.clock.Now()) + "|" + ctx.aol.WindowTitle(ctx.aol.FindChatRoom());
}

std::string DisabledReply(std::string_view what) {
    return "Sorry but \"" + std::string(what) + "\" has been disabled.";
}

}  // namespace infobot
