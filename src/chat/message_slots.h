#pragma once

// The five message slots MSG1..MSG5 of a member row: how many messages wait in them, and
// playing them back into the room. Used by ".read" and by room arrivals.

#include <cstddef>
#include <string>
#include <string_view>

#include "bot/member_table.h"
#include "chat/chat_context.h"

namespace infobot {

// Returns the number of taken slots counted from MSG1 up to the first free one (0 to 5).
int WaitingCount(const MemberRow& row);

// Returns "[handle] you have no messages." for 0, else "[handle] you have N message.".
std::string WaitingCountText(std::string_view handle, int count);

// Sends the count line of row's waiting messages, then each waiting message as a line of
// its own in slot order, then frees those slots. Does nothing when row is not in the table.
void PlayBackMessages(ChatContext& ctx, std::size_t row);

}  // namespace infobot
