#include "chat/handlers.h"

namespace infobot {

Flow CmdSeen(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

}  // namespace infobot
