#pragma once

// Kept in step with the member table and the banned list through the state's change notices,
// so that a chat line costs the same with 3 or 100,000 members: the four counters, the rows
// of each screen name key and of each handle, and the banned entries in both compared forms.
//
// The maps hold a hash of the compared form and the rows under it; every hit is checked
// against the row itself with the lookup's own rule, so a collision costs a compare, never a
// wrong answer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bot/member_table.h"
#include "bot/state_observer.h"

namespace infobot {

class SortedList;

class MemberIndex final : public StateObserver {
public:
    MemberIndex(const MemberTable& rows, const SortedList& banned);

    // The counters as the recount of the whole table gives them.
    long long sn_count() const { return sns_; }
    long long aim_count() const { return aims_; }
    long long voiced_count() const { return voiced_; }
    long long op_count() const { return oped_; }

    // The member lookup by sender and the lookup by handle, answered as a scan in table
    // order would answer them.
    std::optional<std::size_t> FirstRowOfSender(std::string_view screen_name,
                                                std::size_t from = 0) const;
    std::vector<std::size_t> RowsOfSender(std::string_view screen_name) const;
    std::optional<std::size_t> RowByHandle(std::string_view handle) const;

    // Whether a banned entry at least as long as the sender's name without blanks equals
    // it, both without blanks and case ignored.
    bool BannedByScreenName(std::string_view sender) const;
    // Whether a banned entry equals handle, case ignored, blanks significant.
    bool BannedByHandle(std::string_view handle) const;

    // Builds everything again from the table and the list.
    void Rebuild();

    void CellChanged(std::size_t row, Column column, const std::string& before) override;
    void RowAppended(std::size_t row) override;
    void RowErased(std::size_t row, const MemberRow& erased) override;
    void TableReplaced() override;
    void EntryAdded(ListId list, std::size_t position) override;
    void EntryRemoved(ListId list, std::size_t position, const std::string& erased) override;
    void ListCleared(ListId list) override;
    void DuplicatesRemoved(ListId list) override;
    void ListReplaced(ListId list) override;

private:
    // Rows filed under a 32-bit hash: open addressing over one flat array of 8-byte slots,
    // one slot a hash, so a table of 100,000 members costs a few megabytes and no node per
    // key. A hash that several rows share (a damaged file may give thousands one handle)
    // keeps its rows in a list of its own, so filing and finding them stays linear.
    class RowMap {
    public:
        struct Filing {
            std::uint32_t hash;
            std::uint32_t row;
        };

        void Clear();
        // Files every filing, replacing what was there.
        void Assign(std::vector<Filing> filings);
        void Add(std::uint32_t hash, std::uint32_t row);
        // Removes one filing of row under hash, if there is one.
        void Remove(std::uint32_t hash, std::uint32_t row);
        // Calls visit with every row filed under hash, in ascending order (a row filed twice
        // comes twice), until visit returns false.
        template <typename Visit>
        void ForEach(std::uint32_t hash, Visit&& visit) const;
        // Every row after row moves up by one, as the table's rows do when row is erased.
        void CloseGap(std::uint32_t row);

    private:
        // A slot's row: a row number; kMany and the position of the hash's rows in many_;
        // or kFree or kGone where no hash is filed.
        struct Slot {
            std::uint32_t hash;
            std::uint32_t row;
        };
        static constexpr std::uint32_t kFree = 0xFFFFFFFF;
        static constexpr std::uint32_t kGone = 0xFFFFFFFE;
        static constexpr std::uint32_t kMany = 0x80000000;
        static bool Live(const Slot& slot) { return slot.row < kGone; }
        static bool Many(const Slot& slot) { return Live(slot) && (slot.row & kMany) != 0; }

        void Grow(std::size_t hashes);
        // Files row under hash: in the hash's slot when it has one, else in the first free or
        // gone slot of its run. The array must have room.
        void Insert(std::uint32_t hash, std::uint32_t row);
        // Returns the live slot of hash, or nullptr.
        const Slot* Find(std::uint32_t hash) const;
        Slot* Find(std::uint32_t hash);

        std::vector<Slot> slots_;
        std::vector<std::vector<std::uint32_t>> many_;  // rows in ascending order
        std::vector<std::uint32_t> spare_;              // positions of many_ not in use
        std::size_t live_ = 0;
        std::size_t taken_ = 0;  // live and gone
    };

    void AddRow(std::size_t row, const MemberRow& cells);
    void CountRow(const MemberRow& cells, int sign);
    void IndexCell(std::size_t row, Column column, std::string_view cell, bool add);
    void RebuildRows();
    void RebuildBans();
    void AddBan(std::string_view entry, int sign);

    const MemberTable& rows_;
    const SortedList& banned_;
    long long sns_ = 0;
    long long aims_ = 0;
    long long voiced_ = 0;
    long long oped_ = 0;
    RowMap by_key_;     // each SN list entry, lower-cased without blanks
    RowMap by_handle_;  // each handle, lower-cased
    // Banned entries by compared form: the byte lengths of the entries lower-cased without
    // blanks, and the number of entries lower-cased as they are.
    std::unordered_map<std::string, std::vector<std::size_t>> banned_keys_;
    std::unordered_map<std::string, int> banned_handles_;
};

}  // namespace infobot
