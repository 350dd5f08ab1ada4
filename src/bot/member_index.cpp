#include "bot/member_index.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "bot/sorted_list.h"
#include "common/text.h"

namespace infobot {
namespace {

constexpr std::uint32_t kHashSeed = 2166136261U;

std::uint32_t HashByte(std::uint32_t hash, char c) {
    return (hash ^ static_cast<unsigned char>(c)) * 16777619U;
}

std::uint32_t HashOf(std::string_view text) {
    std::uint32_t hash = kHashSeed;
    for (const char c : text) hash = HashByte(hash, c);
    return hash;
}

// The slot where a hash's probe run starts: the hash's bits mixed, so that names that
// differ only in their last characters still spread over the whole array.
std::size_t Home(std::uint32_t hash, std::size_t mask) {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
}

bool IsAsciiByte(char c) { return static_cast<unsigned char>(c) < 0x80; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Sets hash to the hash of entry lower-cased without blanks, as HashOf of that text gives
// it, without building the text when entry is ASCII; false when nothing but blanks is left.
bool KeyHash(std::string_view entry, std::uint32_t& hash) {
    std::uint32_t h = kHashSeed;
    std::size_t kept = 0;
    for (const char c : entry) {
        if (c == ' ') continue;
        if (!IsAsciiByte(c)) {
            const std::string key = ScreenNameKey(entry);
            hash = HashOf(key);
            return !key.empty();
        }
        h = HashByte(h, LowerAscii(c));
        ++kept;
    }
    hash = h;
    return kept > 0;
}

// HashOf the handle lower-cased, blanks kept.
std::uint32_t HandleHash(std::string_view handle) {
    std::uint32_t h = kHashSeed;
    for (const char c : handle) {
        if (!IsAsciiByte(c)) return HashOf(LCase(handle));
        h = HashByte(h, LowerAscii(c));
    }
    return h;
}

// Calls visit with the key hash of each entry of an encoded name list (the pieces that end
// in a comma); entries with nothing but blanks name nobody and are skipped.
template <typename Visit>
void ForEachEntry(std::string_view list, Visit&& visit) {
    std::size_t start = 0;
    for (std::size_t comma = list.find(','); comma != std::string_view::npos;
         start = comma + 1, comma = list.find(',', start)) {
        std::uint32_t hash = 0;
        if (KeyHash(list.substr(start, comma - start), hash)) visit(hash);
    }
}

long long Commas(std::string_view cell) { return std::count(cell.begin(), cell.end(), ','); }

int RankCount(std::string_view cell) { return CharCount(cell) > 2 ? 1 : 0; }

}  // namespace

void MemberIndex::RowMap::Clear() {
    slots_.clear();
    many_.clear();
    spare_.clear();
    live_ = taken_ = 0;
}

void MemberIndex::RowMap::Assign(std::vector<Filing> filings) {
    Clear();
    Grow(filings.size());
    // Filed in the order of their home slots, the array fills front to back instead of at
    // random: one pass over memory rather than a cache miss a name. Grouping by the top bits
    // of the home slot is enough for that: each group lands in a stretch of a few kilobytes.
    // The grouping keeps the filings' order, so a hash's rows come in ascending order.
    const std::size_t mask = slots_.size() - 1;
    constexpr int kGroupBits = 11;
    const int width = static_cast<int>(std::bit_width(mask));
    const int shift = std::max(0, width - kGroupBits);
    std::vector<std::uint32_t> start((std::size_t{1} << kGroupBits) + 1, 0);
    const auto group = [&](const Filing& f) { return Home(f.hash, mask) >> shift; };
    for (const Filing& f : filings) ++start[group(f) + 1];
    for (std::size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
    std::vector<Filing> grouped(filings.size());
    for (const Filing& f : filings) grouped[start[group(f)]++] = f;
    filings = {};
    for (const Filing& f : grouped) Insert(f.hash, f.row);
}

void MemberIndex::RowMap::Grow(std::size_t hashes) {
    // At most half full after growing, so that probe runs stay short.
    std::size_t size = 16;
    while (size < hashes * 2) size *= 2;
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size, Slot{0, kFree}));
    const std::size_t mask = size - 1;
    // Each hash has one slot: it goes to the first free slot of its run, with no search.
    for (const Slot& slot : old) {
        if (!Live(slot)) continue;
        std::size_t i = Home(slot.hash, mask);
        while (slots_[i].row != kFree) i = (i + 1) & mask;
        slots_[i] = slot;
    }
    taken_ = live_;
}

void MemberIndex::RowMap::Add(std::uint32_t hash, std::uint32_t row) {
    // Past seven tenths full (gone slots included) probe runs grow long: grow or sweep.
    if ((taken_ + 1) * 10 > slots_.size() * 7) Grow(live_ + 1);
    Insert(hash, row);
}

void MemberIndex::RowMap::Insert(std::uint32_t hash, std::uint32_t row) {
    const std::size_t mask = slots_.size() - 1;
    Slot* gone = nullptr;
    for (std::size_t i = Home(hash, mask);; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.row == kFree) {
            if (gone == nullptr) ++taken_;
            *(gone != nullptr ? gone : &slot) = {hash, row};
            ++live_;
            return;
        }
        if (slot.row == kGone) {
            if (gone == nullptr) gone = &slot;
            continue;
        }
        if (slot.hash != hash) continue;
        if (!Many(slot)) {
            // A second row for the hash: the two move to a list of their own.
            std::uint32_t at = 0;
            if (spare_.empty()) {
                at = static_cast<std::uint32_t>(many_.size());
                many_.emplace_back();
            } else {
                at = spare_.back();
                spare_.pop_back();
            }
            many_[at] = {std::min(slot.row, row), std::max(slot.row, row)};
            slot.row = kMany | at;
            return;
        }
        std::vector<std::uint32_t>& rows = many_[slot.row & ~kMany];
        // Rows come in ascending order but at a load or an append: both go to the end.
        if (rows.empty() || rows.back() <= row) {
            rows.push_back(row);
        } else {
            rows.insert(std::upper_bound(rows.begin(), rows.end(), row), row);
        }
        return;
    }
}

const MemberIndex::RowMap::Slot* MemberIndex::RowMap::Find(std::uint32_t hash) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(hash, mask); slots_[i].row != kFree; i = (i + 1) & mask) {
        if (Live(slots_[i]) && slots_[i].hash == hash) return &slots_[i];
    }
    return nullptr;
}

MemberIndex::RowMap::Slot* MemberIndex::RowMap::Find(std::uint32_t hash) {
    return const_cast<Slot*>(std::as_const(*this).Find(hash));
}

void MemberIndex::RowMap::Remove(std::uint32_t hash, std::uint32_t row) {
    Slot* slot = Find(hash);
    if (slot == nullptr) return;
    if (!Many(*slot)) {
        if (slot->row != row) return;
        slot->row = kGone;
        --live_;
        return;
    }
    const std::uint32_t at = slot->row & ~kMany;
    std::vector<std::uint32_t>& rows = many_[at];
    const auto it = std::lower_bound(rows.begin(), rows.end(), row);
    if (it == rows.end() || *it != row) return;
    rows.erase(it);
    if (rows.size() > 1) return;
    // Down to one row: back into the slot itself.
    slot->row = rows.front();
    rows = {};
    spare_.push_back(at);
}

template <typename Visit>
void MemberIndex::RowMap::ForEach(std::uint32_t hash, Visit&& visit) const {
    const Slot* slot = Find(hash);
    if (slot == nullptr) return;
    if (!Many(*slot)) {
        visit(static_cast<std::size_t>(slot->row));
        return;
    }
    for (const std::uint32_t row : many_[slot->row & ~kMany]) {
        if (!visit(static_cast<std::size_t>(row))) return;
    }
}

void MemberIndex::RowMap::CloseGap(std::uint32_t row) {
    for (Slot& slot : slots_) {
        if (Live(slot) && !Many(slot) && slot.row > row) --slot.row;
    }
    for (std::vector<std::uint32_t>& rows : many_) {
        for (std::uint32_t& r : rows) {
            if (r > row) --r;
        }
    }
}

MemberIndex::MemberIndex(const MemberTable& rows, const SortedList& banned)
    : rows_(rows), banned_(banned) {
    Rebuild();
}

void MemberIndex::Rebuild() {
    RebuildRows();
    RebuildBans();
}

void MemberIndex::RebuildRows() {
    sns_ = aims_ = voiced_ = oped_ = 0;
    std::vector<RowMap::Filing> keys;
    std::vector<RowMap::Filing> handles;
    handles.reserve(rows_.size());
    keys.reserve(rows_.size() * 2);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const MemberRow& row = rows_[i];
        const auto at = static_cast<std::uint32_t>(i);
        CountRow(row, 1);
        // The first two cells of a row are the quickest to reach.
        ForEachEntry(row[kSNs], [&](std::uint32_t hash) { keys.push_back({hash, at}); });
        handles.push_back({HandleHash(row[kHandle]), at});
    }
    by_key_.Assign(std::move(keys));
    by_handle_.Assign(std::move(handles));
}

void MemberIndex::RebuildBans() {
    banned_keys_.clear();
    banned_handles_.clear();
    banned_keys_.reserve(banned_.size());
    banned_handles_.reserve(banned_.size());
    for (const std::string& entry : banned_) AddBan(entry, 1);
}

void MemberIndex::CountRow(const MemberRow& cells, int sign) {
    // One walk along the row's cells, which are read one after another.
    auto cell = cells.cells.begin();
    sns_ += sign * Commas(*++cell);
    aims_ += sign * Commas(*++cell);
    for (std::size_t c = kAIMs; c < kVoiced; ++c) ++cell;
    voiced_ += sign * RankCount(*cell);
    oped_ += sign * RankCount(*++cell);
}

void MemberIndex::IndexCell(std::size_t row, Column column, std::string_view cell, bool add) {
    const auto at = static_cast<std::uint32_t>(row);
    if (column == kSNs) {
        ForEachEntry(cell, [&](std::uint32_t hash) {
            if (add)
                by_key_.Add(hash, at);
            else
                by_key_.Remove(hash, at);
        });
    } else if (column == kHandle) {
        const std::uint32_t hash = HandleHash(cell);
        if (add)
            by_handle_.Add(hash, at);
        else
            by_handle_.Remove(hash, at);
    }
}

void MemberIndex::AddRow(std::size_t row, const MemberRow& cells) {
    CountRow(cells, 1);
    IndexCell(row, kSNs, cells[kSNs], true);
    IndexCell(row, kHandle, cells[kHandle], true);
}

void MemberIndex::AddBan(std::string_view entry, int sign) {
    const auto key = banned_keys_.try_emplace(ScreenNameKey(entry)).first;
    std::vector<std::size_t>& sizes = key->second;
    if (sign > 0) {
        sizes.push_back(entry.size());
    } else if (const auto it = std::find(sizes.begin(), sizes.end(), entry.size());
               it != sizes.end()) {
        sizes.erase(it);
    }
    if (sizes.empty()) banned_keys_.erase(key);

    const auto it = banned_handles_.try_emplace(LCase(entry), 0).first;
    it->second += sign;
    if (it->second <= 0) banned_handles_.erase(it);
}

void MemberIndex::CellChanged(std::size_t row, Column column, const std::string& before) {
    if (row >= rows_.size()) return;
    const std::string_view after = rows_[row][column];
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
    by_key_.CloseGap(static_cast<std::uint32_t>(row));
    by_handle_.CloseGap(static_cast<std::uint32_t>(row));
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
    const std::string key = ScreenNameKey(screen_name);
    if (key.empty()) return std::nullopt;
    const SenderKey sender(screen_name);
    std::optional<std::size_t> first;
    by_key_.ForEach(HashOf(key), [&](std::size_t row) {
        if (row < from || row >= rows_.size()) return true;
        if (sender.Matches(rows_[row])) first = row;
        return !first;
    });
    return first;
}

std::vector<std::size_t> MemberIndex::RowsOfSender(std::string_view screen_name) const {
    const std::string key = ScreenNameKey(screen_name);
    if (key.empty()) return {};
    const SenderKey sender(screen_name);
    std::vector<std::size_t> rows;
    by_key_.ForEach(HashOf(key), [&](std::size_t row) {
        if (row < rows_.size() && sender.Matches(rows_[row])) rows.push_back(row);
        return true;
    });
    // A row whose list names the key twice is filed twice.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::optional<std::size_t> MemberIndex::RowByHandle(std::string_view handle) const {
    const std::string wanted = LCase(handle);
    std::optional<std::size_t> first;
    by_handle_.ForEach(HashOf(wanted), [&](std::size_t row) {
        if (row >= rows_.size()) return true;
        if (EqualsNoCase(rows_[row][kHandle], handle)) first = row;
        return !first;
    });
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
