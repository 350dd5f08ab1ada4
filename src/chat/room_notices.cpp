#include "chat/handlers.h"
#include "chat/message_slots.h"
#include "common/room_notice.h"
#include "common/text.h"

namespace infobot {
namespace {

// Returns the name before the blank that precedes phrase in line; empty when there is none.
std::string NoticeName(std::string_view line, std::string_view phrase) {
    const std::size_t p = InStrNoCase(line, phrase);
    if (p < 2) return {};
    return Left(line, p - 2);
}

// A name without a screen name key would match every row with any key at all.
bool NamesSomebody(std::string_view name) { return !StripSpaces(name).empty(); }

}  // namespace

Flow RoomArrival(ChatContext& ctx, const ChatInput& in) {
    BotState& state = ctx.state;
    const std::string name = NoticeName(in.line, kArrivalText);
    if (!NamesSomebody(name)) return Flow::kRunWholeLineTests;
    const std::vector<std::size_t> rows = RowsOfSender(state.lst, name);

    // Whole names, blanks kept: only the sender test of the chat line removes blanks.
    for (const std::size_t row : rows) {
        if (!state.index.BannedByHandle(state.lst[row][kHandle]) &&
            !state.index.BannedByHandle(name))
            continue;
        Reply(ctx, name + ", you are banned. All commands disabled.");
        return Flow::kEndLine;
    }

    if (!rows.empty()) {
        const std::size_t first = rows.front();
        state.lst.SetCell(first, kSeen, SeenText(ctx));
        // Greetings off keep the messages waiting; the Seen cell is written regardless.
        if (state.lst[first][kEnter] == "Off") return Flow::kEndLine;
        if (state.lblEnter == "Off") return Flow::kEndLine;
        PlayBackMessages(ctx, first);
        return Flow::kEndLine;
    }

    if (!state.Enabled(Switch::kHandle)) return Flow::kEndLine;
    Reply(ctx, name + " type \".handle \" and your handle(name)");
    return Flow::kRunWholeLineTests;
}

Flow RoomDeparture(ChatContext& ctx, const ChatInput& in) {
    const std::string name = NoticeName(in.line, kDepartureText);
    if (!NamesSomebody(name)) return Flow::kRunWholeLineTests;
    const std::string seen = SeenText(ctx);
    for (const std::size_t row : RowsOfSender(ctx.state.lst, name)) {
        ctx.state.lst.SetCell(row, kSeen, seen);
    }
    return Flow::kRunWholeLineTests;
}

}  // namespace infobot
