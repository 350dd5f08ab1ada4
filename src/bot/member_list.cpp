/*
 * Holds the member table and tells the state's observers of each change after it is made, so an
 * observer that reads the rows sees the new state. What the table no longer holds, the old cell
 * text or the erased row, travels with the notice. The free lookups at the end ask the list's
 * index when one is set and otherwise walk the rows.
 */
#include "bot/member_list.h"

#include <utility>

#include "bot/member_index.h"

namespace infobot {

void MemberList::SetCell(std::size_t row, Column column, std::string value) {
    if (row >= rows_.size() || column >= kColumnCount) return;
    // Copied into a string because Set replaces the block that the cell's text points into.
    std::string before(rows_[row].cells[column]);
    rows_[row].cells.Set(column, value);
    if (observers_) observers_->Tell([&](StateObserver& o) { o.CellChanged(row, column, before); });
}

std::size_t MemberList::Append(MemberRow row) {
    rows_.push_back(std::move(row));
    const std::size_t at = rows_.size() - 1;
    if (observers_) observers_->Tell([&](StateObserver& o) { o.RowAppended(at); });
    return at;
}

void MemberList::Erase(std::size_t row) {
    if (row >= rows_.size()) return;
    // Moved out first so observers can still read the erased cells; by then the later rows have
    // already moved down by one number.
    MemberRow erased = std::move(rows_[row]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    if (observers_) observers_->Tell([&](StateObserver& o) { o.RowErased(row, erased); });
}

void MemberList::Assign(MemberTable rows) {
    rows_ = std::move(rows);
    if (observers_) observers_->Tell([](StateObserver& o) { o.TableReplaced(); });
}

std::optional<std::size_t> FirstRowOfSender(const MemberList& list, std::string_view screen_name,
                                            std::size_t from) {
    if (list.index()) return list.index()->FirstRowOfSender(screen_name, from);
    return scan::FirstRowOfSender(list.rows(), screen_name, from);
}

std::vector<std::size_t> RowsOfSender(const MemberList& list, std::string_view screen_name) {
    if (list.index()) return list.index()->RowsOfSender(screen_name);
    return scan::RowsOfSender(list.rows(), screen_name);
}

std::optional<std::size_t> RowByHandle(const MemberList& list, std::string_view handle) {
    if (list.index()) return list.index()->RowByHandle(handle);
    return scan::RowByHandle(list.rows(), handle);
}

}  // namespace infobot
