#include "chat/handlers.h"

namespace infobot {

Flow CmdAddSn(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdAddAim(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdRemSn(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdRemAim(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdSn(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdAim(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdWebsite(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

}  // namespace infobot
