#include "bot/member_index.h"

#include <algorithm>
#include <functional>

#include "bot/member_list.h"
#include "bot/sorted_list.h"
#include "bot/text.h"

namespace infobot {
namespace {

std::uint64_t HashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

// Calls visit with each entry of an encoded name list (the pieces that end in a comma),
// lower-cased without blanks; entries with nothing but blanks name nobody and are skipped.
template <typename Visit>
void ForEachEntry(std::string_view list, Visit&& visit) {
    std::size_t start = 0;
    for (std::size_t comma = list.find(','); comma != std::string_view::npos;
         start = comma + 1, comma = list.find(',', start)) {
        const std::string key = LCase(StripSpaces(list.substr(start, comma - start)));
        if (!key.empty()) visit(key);
    }
}

long long Commas(std::string_view cell) { return std::count(cell.begin(), cell.end(), ','); }

int RankCount(std::string_view cell) { return CharCount(cell) > 2 ? 1 : 0; }

void EraseOne(std::unordered_multimap<std::uint64_t, std::uint32_t>& map, std::uint64_t hash,
              std::uint32_t row) {
    const auto [first, last] = map.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second == row) {
            map.erase(it);
            return;
        }
    }
}

}  // namespace

MemberIndex::MemberIndex(const MemberList& rows, const SortedList& banned)
    : rows_(rows), banned_(banned) {
    Rebuild();
}

void MemberIndex::Rebuild() {
    RebuildRows();
    RebuildBans();
}

void MemberIndex::RebuildRows() {
    sns_ = aims_ = voiced_ = oped_ = 0;
    by_key_.clear();
    by_handle_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) AddRow(i, rows_[i]);
}

void MemberIndex::RebuildBans() {
    banned_keys_.clear();
    banned_handles_.clear();
    for (const std::string& entry : banned_) AddBan(entry, 1);
}

void MemberIndex::CountRow(const MemberRow& cells, int sign) {
    sns_ += sign * Commas(cells[kSNs]);
    aims_ += sign * Commas(cells[kAIMs]);
    voiced_ += sign * RankCount(cells[kVoiced]);
    oped_ += sign * RankCount(cells[kOP]);
}

void MemberIndex::IndexCell(std::size_t row, Column column, std::string_view cell, bool add) {
    const auto at = static_cast<std::uint32_t>(row);
    if (column == kSNs) {
        ForEachEntry(cell, [&](const std::string& key) {
            if (add)
                by_key_.emplace(HashOf(key), at);
            else
                EraseOne(by_key_, HashOf(key), at);
        });
    } else if (column == kHandle) {
        const std::uint64_t hash = HashOf(LCase(cell));
        if (add)
            by_handle_.emplace(hash, at);
        else
            EraseOne(by_handle_, hash, at);
    }
}

void MemberIndex::AddRow(std::size_t row, const MemberRow& cells) {
    CountRow(cells, 1);
    IndexCell(row, kSNs, cells[kSNs], true);
    IndexCell(row, kHandle, cells[kHandle], true);
}

void MemberIndex::AddBan(std::string_view entry, int sign) {
    std::vector<std::size_t>& sizes = banned_keys_[LCase(StripSpaces(entry))];
    if (sign > 0) {
        sizes.push_back(entry.size());
    } else if (const auto it = std::find(sizes.begin(), sizes.end(), entry.size());
               it != sizes.end()) {
        sizes.erase(it);
    }
    if (sizes.empty()) banned_keys_.erase(LCase(StripSpaces(entry)));

    const auto it = banned_handles_.try_emplace(LCase(entry), 0).first;
    it->second += sign;
    if (it->second <= 0) banned_handles_.erase(it);
}

void MemberIndex::CellChanged(std::size_t row, Column column, const std::string& before) {
    if (row >= rows_.size()) return;
    const std::string& after = rows_[row][column];
    switch (column) {
        case kSNs:
            sns_ += Commas(after) - Commas(before);
            break;
        case kAIMs:
            aims_ += Commas(after) - Commas(before);
            break;
        case kVoiced:
            voiced_ += RankCount(after) - RankCount(before);
            break;
        case kOP:
            oped_ += RankCount(after) - RankCount(before);
            break;
        default:
            break;
    }
    if (column == kSNs || column == kHandle) {
        IndexCell(row, column, before, false);
        IndexCell(row, column, after, true);
    }
}

void MemberIndex::RowAppended(std::size_t row) {
    if (row < rows_.size()) AddRow(row, rows_[row]);
}

void MemberIndex::RowErased(std::size_t row, const MemberRow& erased) {
    CountRow(erased, -1);
    IndexCell(row, kSNs, erased[kSNs], false);
    IndexCell(row, kHandle, erased[kHandle], false);
    if (row >= rows_.size()) return;  // it was the last row
    // The rows after it moved up by one, as they did in the table: one pass, like the erase.
    for (RowMap* map : {&by_key_, &by_handle_}) {
        for (auto& entry : *map) {
            if (entry.second > row) --entry.second;
        }
    }
}

void MemberIndex::TableReplaced() { RebuildRows(); }

void MemberIndex::EntryAdded(ListId list, std::size_t position) {
    if (list == ListId::kBanned && position < banned_.size()) AddBan(banned_[position], 1);
}

void MemberIndex::EntryRemoved(ListId list, std::size_t /*position*/, const std::string& erased) {
    if (list == ListId::kBanned) AddBan(erased, -1);
}

void MemberIndex::ListCleared(ListId list) {
    if (list == ListId::kBanned) RebuildBans();
}

void MemberIndex::DuplicatesRemoved(ListId list) {
    if (list == ListId::kBanned) RebuildBans();
}

void MemberIndex::ListReplaced(ListId list) {
    if (list == ListId::kBanned) RebuildBans();
}

std::optional<std::size_t> MemberIndex::FirstRowOfSender(std::string_view screen_name,
                                                         std::size_t from) const {
    const std::string key = LCase(StripSpaces(screen_name));
    if (key.empty()) return std::nullopt;
    const SenderKey sender(screen_name);
    std::optional<std::size_t> first;
    const auto [begin, end] = by_key_.equal_range(HashOf(key));
    for (auto it = begin; it != end; ++it) {
        const std::size_t row = it->second;
        if (row < from || row >= rows_.size() || (first && row >= *first)) continue;
        if (sender.Matches(rows_[row])) first = row;
    }
    return first;
}

std::vector<std::size_t> MemberIndex::RowsOfSender(std::string_view screen_name) const {
    const std::string key = LCase(StripSpaces(screen_name));
    if (key.empty()) return {};
    const SenderKey sender(screen_name);
    std::vector<std::size_t> rows;
    const auto [begin, end] = by_key_.equal_range(HashOf(key));
    for (auto it = begin; it != end; ++it) {
        if (it->second < rows_.size() && sender.Matches(rows_[it->second]))
            rows.push_back(it->second);
    }
    std::sort(rows.begin(), rows.end());
    // A row whose list names the key twice is filed twice.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::optional<std::size_t> MemberIndex::RowByHandle(std::string_view handle) const {
    const std::string wanted = LCase(handle);
    std::optional<std::size_t> first;
    const auto [begin, end] = by_handle_.equal_range(HashOf(wanted));
    for (auto it = begin; it != end; ++it) {
        const std::size_t row = it->second;
        if (row >= rows_.size() || (first && row >= *first)) continue;
        if (LCase(rows_[row][kHandle]) == wanted) first = row;
    }
    return first;
}

bool MemberIndex::BannedByScreenName(std::string_view sender) const {
    const std::string key = StripSpaces(sender);
    const auto it = banned_keys_.find(LCase(key));
    // An entry shorter than the key is never compared with it.
    return it != banned_keys_.end() &&
           std::any_of(it->second.begin(), it->second.end(),
                       [&](std::size_t size) { return size >= key.size(); });
}

bool MemberIndex::BannedByHandle(std::string_view handle) const {
    return banned_handles_.contains(LCase(handle));
}

}  // namespace infobot
