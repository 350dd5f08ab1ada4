#pragma once

// The member table `lst` as the bot holds it: rows are read freely, and changed only through
// the calls below, each of which tells the state's observers what changed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bot/member_table.h"
#include "bot/state_observer.h"

namespace infobot {

class MemberIndex;

class MemberList {
public:
    explicit MemberList(const StateObservers* observers = nullptr) : observers_(observers) {}
    MemberList(const MemberList&) = delete;
    MemberList& operator=(const MemberList&) = delete;

    const MemberTable& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const MemberRow& operator[](std::size_t row) const { return rows_[row]; }
    auto begin() const { return rows_.begin(); }
    auto end() const { return rows_.end(); }
    bool operator==(const MemberTable& table) const { return rows_ == table; }

    // Sets one cell; does nothing when the row is not there.
    void SetCell(std::size_t row, Column column, std::string value);
    // Adds a row at the end; returns its position.
    std::size_t Append(MemberRow row);
    // Removes a row; does nothing when it is not there.
    void Erase(std::size_t row);
    // Replaces every row, as loading the data file does.
    void Assign(MemberTable rows);

    // The index that answers the lookups below for this list; it must observe the list.
    void set_index(const MemberIndex* index) { index_ = index; }
    const MemberIndex* index() const { return index_; }

private:
    MemberTable rows_;
    const MemberIndex* index_ = nullptr;
    const StateObservers* observers_;
};

// The member lookups: by sender and by handle, answered from the list's index (a walk of the
// table, scan:: in member_table.h, only when the list has none).
std::optional<std::size_t> FirstRowOfSender(const MemberList& list, std::string_view screen_name,
                                            std::size_t from = 0);
std::vector<std::size_t> RowsOfSender(const MemberList& list, std::string_view screen_name);
std::optional<std::size_t> RowByHandle(const MemberList& list, std::string_view handle);

}  // namespace infobot
