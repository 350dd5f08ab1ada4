#include "bot/member_table.h"

#include <algorithm>

#include "common/text.h"

namespace infobot {

const std::array<std::string_view, kColumnCount> kColumnCaptions = {
    "Handle", "SN's", "AIM's", "Locked", "Seen", "Enter", "Voiced",
    "OP",     "URL",  "MSG1",  "MSG2",   "MSG3", "MSG4",  "MSG5"};

namespace {

bool IsAsciiText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether entry, blanks skipped and ASCII case ignored, equals key (lower-cased, no blanks).
bool AsciiEntryEquals(std::string_view entry, std::string_view key) {
    std::size_t k = 0;
    for (const char c : entry) {
        if (c == ' ') continue;
        if (k == key.size() || LowerAscii(c) != key[k]) return false;
        ++k;
    }
    return k == key.size();
}

}  // namespace

SenderKey::SenderKey(std::string_view screen_name)
    : key_(LCase(StripSpaces(screen_name))), ascii_(IsAsciiText(key_)) {}

bool SenderKey::Matches(const MemberRow& row) const { return InList(row[kSNs]); }

bool SenderKey::InList(std::string_view list) const {
    if (key_.empty()) return false;
    // Only pieces that end in a comma are entries; text after the last comma is not.
    std::size_t start = 0;
    for (std::size_t comma = list.find(','); comma != std::string_view::npos;
         start = comma + 1, comma = list.find(',', start)) {
        const std::string_view entry = list.substr(start, comma - start);
        const bool same = ascii_ && IsAsciiText(entry) ? AsciiEntryEquals(entry, key_)
                                                       : LCase(StripSpaces(entry)) == key_;
        if (same) return true;
    }
    return false;
}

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
