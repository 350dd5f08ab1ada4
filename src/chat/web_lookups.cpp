#include "chat/handlers.h"

namespace infobot {

Flow CmdWeather(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdDefinition(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdSynonyms(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdAntonyms(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdHoroscope(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

Flow CmdName(ChatContext& /*ctx*/, const ChatInput& /*in*/) { return Flow::kFinished; }

}  // namespace infobot
