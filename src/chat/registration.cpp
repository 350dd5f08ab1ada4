#include "chat/handlers.h"

namespace infobot {

Flow CmdHandle(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdDel(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdNewHandle(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdLock(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdUnlock(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

}  // namespace infobot
