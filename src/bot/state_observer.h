#pragma once

// Change notices from the bot's state: every change to the member table and the two lists
// passes through one of these calls, so the journal (and anything else that must stay in
// step with the state, such as an index) sees every change, whoever makes it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bot/member_table.h"

namespace infobot {

enum class ListId : std::uint8_t { kBanned = 1, kQuotes = 2 };

// Each call comes right after the change it reports.
class StateObserver {
public:
    virtual ~StateObserver() = default;

    // Cell column of row was set; before is what it held.
    virtual void CellChanged(std::size_t /*row*/, Column /*column*/,
                             const std::string& /*before*/) {}
    // A row was added at the end, at position row.
    virtual void RowAppended(std::size_t /*row*/) {}
    // The row at position row was removed; erased is what it held.
    virtual void RowErased(std::size_t /*row*/, const MemberRow& /*erased*/) {}
    // Every row was replaced at once, as by loading the data file (not a change to journal).
    virtual void TableReplaced() {}

    // An entry was added to list at position.
    virtual void EntryAdded(ListId /*list*/, std::size_t /*position*/) {}
    // The entry at position was removed from list; erased is its text.
    virtual void EntryRemoved(ListId /*list*/, std::size_t /*position*/,
                              const std::string& /*erased*/) {}
    // Every entry of list was removed.
    virtual void ListCleared(ListId /*list*/) {}
    // Neighbouring twins were removed from list.
    virtual void DuplicatesRemoved(ListId /*list*/) {}
    // Every entry was replaced at once, as by loading the data file (not a change to journal).
    virtual void ListReplaced(ListId /*list*/) {}
};

// The observers of one state, told in the order they were added.
class StateObservers {
public:
    void Add(StateObserver* observer) { observers_.push_back(observer); }
    void Remove(StateObserver* observer);

    template <typename Call>
    void Tell(Call&& call) const {
        for (StateObserver* observer : observers_) call(*observer);
    }

private:
    std::vector<StateObserver*> observers_;
};

}  // namespace infobot
