#include "chat/handlers.h"

namespace infobot {

Flow CmdX(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdUnx(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdEject(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdPr(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdExit(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

}  // namespace infobot
