#include "bot/member_table.h"

#include "bot/text.h"

namespace infobot {

const std::array<std::string_view, kColumnCount> kColumnCaptions = {
    "Handle", "SN's", "AIM's", "Locked", "Seen", "Enter", "Voiced",
    "OP",     "URL",  "MSG1",  "MSG2",   "MSG3", "MSG4",  "MSG5"};

SenderKey::SenderKey(std::string_view screen_name)
    : needle_(LCase(StripSpaces(screen_name)) + ",") {}

bool SenderKey::Matches(const MemberRow& row) const { return ContainsLowered(row[kSNs], needle_); }

std::optional<std::size_t> FirstRowOfSender(const MemberTable& table, std::string_view screen_name,
                                            std::size_t from) {
    const SenderKey key(screen_name);
    for (std::size_t i = from; i < table.size(); ++i) {
        if (key.Matches(table[i])) return i;
    }
    return std::nullopt;
}

std::vector<std::size_t> RowsOfSender(const MemberTable& table, std::string_view screen_name) {
    const SenderKey key(screen_name);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (key.Matches(table[i])) rows.push_back(i);
    }
    return rows;
}

std::optional<std::size_t> RowByHandle(const MemberTable& table, std::string_view handle) {
    const std::string wanted = LCase(handle);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (LCase(table[i][kHandle]) == wanted) return i;
    }
    return std::nullopt;
}

}  // namespace infobot
