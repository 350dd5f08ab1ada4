#include "chat/handlers.h"
#include "common/text.h"

namespace infobot {
namespace {

// Returns "" for 0, else the count, the unit (plural unless exactly 1) and ", ".
std::string ElapsedPart(long long count, std::string_view unit) {
    if (count == 0) return {};
    return DecimalText(count) + " " + std::string(unit) + (count == 1 ? "" : "s") + ", ";
}

long long DayNumber(const DateTime& t) {
    return SerialSeconds(DateTime{t.year, t.month, t.day, 0, 0, 0}) / 86400;
}

// Returns the span from then to now in years, days, hours, minutes and seconds; empty for
// no span. Years come from calendar days, the rest from elapsed seconds, so the two can
// overlap ("1 year, 364 days").
std::string ElapsedText(const DateTime& then, const DateTime& now) {
    const long long d = DayNumber(now) - DayNumber(then);
    const long long s = SerialSeconds(now) - SerialSeconds(then);
    // C++ division truncates toward zero and the remainder keeps the dividend's sign, so a
    // time in the future gives negative parts.
    std::string text = ElapsedPart(d / 365, "year") + ElapsedPart(s / 86400 % 365, "day") +
                       ElapsedPart(s / 3600 % 24, "hour") + ElapsedPart(s / 60 % 60, "minute") +
                       ElapsedPart(s % 60, "second");
    if (!text.empty()) text.resize(text.size() - 2);
    return text;
}

// Builds the answer from a Seen cell ("date time|room"); false when the cell does not read.
bool SeenReply(std::string_view asked, std::string_view cell, const DateTime& now,
               std::string& reply) {
    const std::size_t bar = InStr(cell, "|");
    if (bar == 0) return false;
    DateTime then;
    if (!ParseDateTime(Left(cell, bar - 1), then)) return false;
    reply = "I saw " + std::string(asked) + " in PR <b>" + Mid(cell, bar + 1) + "</b>, " +
            ElapsedText(then, now) + " ago.";
    return true;
}

}  // namespace

Flow CmdSeen(ChatContext& ctx, const ChatInput& in) {
    const MemberList& lst = ctx.state.lst;
    const std::string asked = Argument(in);
    // Each row of the sender asks again, so a sender in two rows can hear "invalid" twice.
    const std::size_t sender_rows = RowsOfSender(lst, in.sender).size();
    for (std::size_t i = 0; i < sender_rows; ++i) {
        const auto found = RowByHandle(lst, asked);
        if (!found) {
            Reply(ctx, "[" + asked + ", is an invalid handle." + "]");
            continue;
        }
        // An unreadable cell answers nothing rather than part of an answer.
        std::string reply;
        if (SeenReply(asked, lst[*found][kSeen], ctx.clock.Now(), reply)) Reply(ctx, reply);
        return Flow::kRunWholeLineTests;
    }
    return Flow::kRunWholeLineTests;
}

}  // namespace infobot
