#include <string_view>

#include "chat/handlers.h"
#include "common/text.h"

namespace infobot {
namespace {

// What differs between the screen-name and the AIM-name commands.
struct NameList {
    Column column;
    std::size_t max_length;
    const char* invalid;   // after the sender
    const char* too_long;  // after the sender
    const char* removed;   // after the stripped name
};

constexpr NameList kSnList{kSNs, 16, ", Invalid SN",
                           ", Please try to keep you handle 16 characters or less.",
                           ",was removed"};

constexpr NameList kAimList{kAIMs, 24, ", Invalid AIM",
                            ", Please try to keep you handle 24 characters or less.",
                            ", was removed"};

// The characters an added name may not hold, in the order they are tested.
constexpr std::string_view kRefused = "<>/`~@#%^&*()_+=-[]{}\\|?.,'\";:";

// Returns whether the encoded list holds key as a whole entry, case ignored.
bool ListHolds(std::string_view list, std::string_view key) {
    return ContainsNoCase("," + std::string(list), "," + std::string(key) + ",");
}

// Returns text with every occurrence of find replaced, left to right, without rescanning
// what was put in.
std::string ReplaceEach(const std::string& text, const std::string& find,
                        std::string_view replacement) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, from)) {
        out.append(text, from, at - from).append(replacement);
        from = at + find.size();
    }
    return out.append(text, from);
}

Flow AddName(ChatContext& ctx, const ChatInput& in, const NameList& kind) {
    const std::string name = Argument(in);
    // Validation comes before membership and the switch, so anybody hears it.
    if (name.find_first_of(kRefused) != std::string::npos) {
        Reply(ctx, in.sender + kind.invalid);
        return Flow::kEndLine;
    }
    if (CharCount(name) > kind.max_length) {
        Reply(ctx, in.sender + kind.too_long);
        return Flow::kEndLine;
    }
    const std::string key = StripSpaces(name);
    MemberList& table = ctx.state.lst;
    // A name may be nobody's screen name and nobody's AIM name twice over.
    for (const MemberRow& row : table) {
        if (ListHolds(row[kSNs], key)) {
            Reply(ctx, name + ", is " + row[kHandle] + "'s SN.");
            return Flow::kEndLine;
        }
        if (ListHolds(row[kAIMs], key)) {
            Reply(ctx, name + ", is " + row[kHandle] + "'s AIM.");
            return Flow::kEndLine;
        }
    }
    for (const std::size_t i : RowsOfSender(table, in.sender)) {
        if (SwitchedOff(ctx, in)) return Flow::kEndLine;
        table.SetCell(i, kind.column, table[i][kind.column] + key + ",");
        Reply(ctx, name + ", added to handle [" + table[i][kHandle] + "]");
    }
    return Flow::kRunWholeLineTests;
}

Flow RemoveName(ChatContext& ctx, const ChatInput& in, const NameList& kind) {
    const std::string name = StripSpaces(Argument(in));
    const std::string entry = "," + LCase(name) + ",";
    MemberList& table = ctx.state.lst;
    for (const std::size_t i : RowsOfSender(table, in.sender)) {
        if (SwitchedOff(ctx, in)) return Flow::kEndLine;
        const std::string list = "," + LCase(table[i][kind.column]);
        if (list.find(entry) == std::string::npos) continue;
        // The list is stored back lower-cased, as it was searched.
        table.SetCell(i, kind.column, ReplaceEach(list, entry, ",").substr(1));
        Reply(ctx, name + kind.removed);
        return Flow::kEndLine;
    }
    return Flow::kRunWholeLineTests;
}

// Dispatch has found the sender's row.
Flow ListNames(ChatContext& ctx, const ChatInput& in, Column column) {
    const std::string handle = Argument(in);
    const MemberList& table = ctx.state.lst;
    const auto row = RowByHandle(table, handle);
    if (!row) {
        Reply(ctx, in.sender + ", there is no member with that handle.");
        return Flow::kEndLine;
    }
    const std::string& list = table[*row][column];
    if (list.empty()) {
        if (column == kAIMs) Reply(ctx, table[*row][kHandle] + ", has no AIMs.");
        return Flow::kEndLine;
    }
    // The list without its final comma shows its entries separated by commas.
    Reply(ctx, "[" + Left(list, CharCount(list) - 1) + "]");
    return Flow::kEndLine;
}

}  // namespace

Flow CmdAddSn(ChatContext& ctx, const ChatInput& in) { return AddName(ctx, in, kSnList); }

Flow CmdAddAim(ChatContext& ctx, const ChatInput& in) { return AddName(ctx, in, kAimList); }

Flow CmdRemSn(ChatContext& ctx, const ChatInput& in) { return RemoveName(ctx, in, kSnList); }

Flow CmdRemAim(ChatContext& ctx, const ChatInput& in) { return RemoveName(ctx, in, kAimList); }

Flow CmdSn(ChatContext& ctx, const ChatInput& in) { return ListNames(ctx, in, kSNs); }

Flow CmdAim(ChatContext& ctx, const ChatInput& in) { return ListNames(ctx, in, kAIMs); }

Flow CmdWebsite(ChatContext& ctx, const ChatInput& in) {
    const std::string url = Argument(in);
    MemberList& table = ctx.state.lst;
    for (const std::size_t i : RowsOfSender(table, in.sender)) {
        if (SwitchedOff(ctx, in)) return Flow::kEndLine;
        table.SetCell(i, kURL, url);
        Reply(ctx, table[i][kHandle] + ", website saved.");
    }
    return Flow::kRunWholeLineTests;
}

}  // namespace infobot
