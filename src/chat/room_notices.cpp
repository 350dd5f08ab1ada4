#include "chat/handlers.h"

namespace infobot {

Flow RoomArrival(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow RoomDeparture(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

}  // namespace infobot
