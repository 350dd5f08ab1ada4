/*
 * Answers questions about members and totals by reading the member table and replying; the
 * handlers here write nothing to it. Except for help, each takes the number of the sender's rows
 * as its number of passes, so a sender without a row hears nothing from it. A lookup that hits
 * replies once and ends the line, while misses leave the whole-line tests to run.
 */
#include "chat/handlers.h"
#include "common/text.h"

namespace infobot {
namespace {

// Returns the first row whose SN list holds key followed by a comma, blanks and case
// ignored; like the lookup by sender, a substring test.
std::optional<std::size_t> RowByScreenName(const MemberList& table, std::string_view key) {
    // The comma pins only the end of a name: "bob" finds "jimbob," but not "bobby,". An empty key
    // leaves just ",", which fits the first row with a comma in its list.
    const std::string needle = LCase(key) + ",";
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (ScreenNameKey(table[i][kSNs]).find(needle) != std::string::npos) return i;
    }
    return std::nullopt;
}

// Returns the row a handle names, taken only when some handle holds the handle's
// blank-free form.
std::optional<std::size_t> RowForInfo(const MemberList& table, std::string_view handle) {
    const std::string bare = StripSpaces(handle);
    // The row that passes this test need not be the one returned: RowByHandle searches afresh with
    // the handle as typed, and may still find none.
    for (const MemberRow& row : table) {
        if (ContainsNoCase(row[kHandle], bare)) return RowByHandle(table, handle);
    }
    return std::nullopt;
}

std::string Count(std::string_view list) {
    return DecimalText(CountFields(list, ",", Compare::kIgnoreCase));
}

// The rank cells are shown as stored, so a granted rank reads "by " and the granter's name, not
// "Yes".
std::string InfoLine(const MemberRow& row) {
    std::string line = "[SNs: " + Count(row[kSNs]) + "][AIMs: " + Count(row[kAIMs]) +
                       "][Locked: " + row[kLocked] + "][Voiced: " + row[kVoiced] + "]" + "[" +
                       "Oped: " + row[kOP] + "]";
    if (!row[kURL].empty()) line += "[<a href=\"" + row[kURL] + "\">WebSite</a>]";
    return line;
}

// Handles, quotes and bans are counted at the moment of asking; the other four totals are texts
// held in the state, only as current as their last update.
std::string StatusLine(const BotState& state) {
    const auto number = [](std::size_t n) { return DecimalText(static_cast<long long>(n)); };
    return "Handles:[" + number(state.lst.size()) + "] SNs:[" + state.lblSNs + "] AIMs:[" +
           state.lblAIMs + "] Voiced:[" + state.lblVoiced + "] Oped:[" + state.lblOp +
           "] Quotes:[" + number(state.List2.size()) + "] Banned:[" + number(state.List1.size()) +
           "]";
}

}  // namespace

Flow CmdWhois(ChatContext& ctx, const ChatInput& in) {
    const std::string name = Argument(in);
    const MemberList& table = ctx.state.lst;
    // Once per row of the sender: a sender in two rows hears a miss twice.
    for (std::size_t n = RowsOfSender(table, in.sender).size(); n > 0; --n) {
        if (const auto row = RowByScreenName(table, StripSpaces(name))) {
            Reply(ctx, "[" + name + "] is [" + table[*row][kHandle] + "]");
            return Flow::kEndLine;
        }
        Reply(ctx, name + ", is not a member.");
    }
    return Flow::kRunWholeLineTests;
}

Flow CmdInfo(ChatContext& ctx, const ChatInput& in) {
    const std::string handle = Argument(in);
    const MemberList& table = ctx.state.lst;
    // The number of passes is fixed before the first reply, but each pass searches the table anew.
    for (std::size_t n = RowsOfSender(table, in.sender).size(); n > 0; --n) {
        if (const auto row = RowForInfo(table, handle)) {
            Reply(ctx, InfoLine(table[*row]));
            return Flow::kEndLine;
        }
        Reply(ctx, "[" + handle + ", is an invalid handle." + "]");
    }
    return Flow::kRunWholeLineTests;
}

Flow CmdStatus(ChatContext& ctx, const ChatInput& in) {
    for (std::size_t n = RowsOfSender(ctx.state.lst, in.sender).size(); n > 0; --n) {
        Reply(ctx, StatusLine(ctx.state));
    }
    return Flow::kRunWholeLineTests;
}

// Does not look at the sender's rows, so it also answers non-members.
Flow CmdHelp(ChatContext& ctx, const ChatInput& in) {
    Reply(ctx, "[<a href=\"" + ctx.services.settings.Get("commands_page") + "\">" + in.sender +
                   " click here for list of commands</a>]");
    return Flow::kRunWholeLineTests;
}

}  // namespace infobot
