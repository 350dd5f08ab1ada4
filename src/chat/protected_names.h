#pragma once

// The protected-name rule of ".devoice", ".deop", ".ban" and ".unban": naming one of the
// protected screen names bans the sender instead.

#include <string>
#include <string_view>

#include "bot/settings.h"
#include "chat/chat_context.h"

namespace infobot {

// Returns whether argument, as a whole and without regard to case, is a protected name.
bool IsProtectedName(const Settings& settings, std::string_view argument);

// When argument is a protected name: adds entry (the sender's name in the form the command
// stores) to the banned list, replies the sender + ", has been banned" and returns true, which
// ends the line. Otherwise does nothing and returns false.
bool BanForProtectedName(ChatContext& ctx, const ChatInput& in, std::string_view argument,
                         std::string entry);

}  // namespace infobot
