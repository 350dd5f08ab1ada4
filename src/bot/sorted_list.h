#pragma once

// A list box with the sorted style: entries stay in alphabetical order without regard
// to case (entries that differ only in case are ordered by it); an entry equal to others goes
// after them. Entries are read by position from 0.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bot/state_observer.h"

namespace infobot {

class SortedList {
public:
    SortedList() = default;
    // A list of the bot's state: each change is told to observers as a change of list id.
    SortedList(const StateObservers* observers, ListId id) : observers_(observers), id_(id) {}
    // A copy is a plain list of the same entries, told to nobody; assigning to a list
    // replaces its entries as loading does.
    SortedList(const SortedList& other) : entries_(other.entries_) {}
    SortedList& operator=(const SortedList& other);

    // Adds text at its sorted place and returns that position.
    std::size_t Add(std::string text);
    // Removes the entry at position; does nothing when there is none.
    void RemoveAt(std::size_t position);
    void Clear();

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::string& operator[](std::size_t position) const { return entries_[position]; }
    const std::vector<std::string>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // Replaces the entries wholesale, as loading the data file does; they are sorted on the
    // way in.
    void Assign(std::vector<std::string> entries);
    // Keeps only the first of each run of neighbouring entries that are exactly equal;
    // returns how many entries it removed.
    std::size_t RemoveDuplicates();

private:
    template <typename Call>
    void Tell(Call&& call) const {
        if (observers_) observers_->Tell(call);
    }

    std::vector<std::string> entries_;
    const StateObservers* observers_ = nullptr;
    ListId id_ = ListId::kBanned;
};

}  // namespace infobot
