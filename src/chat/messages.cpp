#include "chat/handlers.h"

namespace infobot {

Flow CmdMsg(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdMsgAll(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdRead(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

}  // namespace infobot
