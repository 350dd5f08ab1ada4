#include "chat/message_slots.h"

#include <vector>

#include "common/text.h"

namespace infobot {

int WaitingCount(const MemberRow& row) {
    int count = 0;
    while (count < kMessageSlots && !row[MessageSlot(count + 1)].empty()) ++count;
    return count;
}

std::string WaitingCountText(std::string_view handle, int count) {
    const std::string head = "[" + std::string(handle);
    if (count == 0) return head + "] you have no messages.";
    // The word stays singular for every count.
    return head + "] you have " + DecimalText(count) + " message.";
}

void PlayBackMessages(ChatContext& ctx, std::size_t row) {
    if (row >= ctx.state.lst.size()) return;
    const MemberRow& member = ctx.state.lst[row];
    const int count = WaitingCount(member);
    // Copied first: each reply waits for the room, and the row is only touched afterwards.
    const std::string handle = member[kHandle];
    std::vector<std::string> messages;
    for (int n = 1; n <= count; ++n) messages.push_back(member[MessageSlot(n)]);

    Reply(ctx, WaitingCountText(handle, count));
    for (const std::string& message : messages) Reply(ctx, message);
    if (row >= ctx.state.lst.size()) return;
    for (int n = 1; n <= count; ++n) ctx.state.lst.SetCell(row, MessageSlot(n), {});
}

}  // namespace infobot
