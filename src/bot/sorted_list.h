#pragma once

// A list box with the sorted style: entries stay in alphabetical order without regard
// to case (entries that differ only in case are ordered by it); an entry equal to others goes
// after them. Entries are read by position from 0.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace infobot {

class SortedList {
public:
    // Adds text at its sorted place and returns that position.
    std::size_t Add(std::string text);
    // Removes the entry at position; does nothing when there is none.
    void RemoveAt(std::size_t position);
    void Clear() { entries_.clear(); }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::string& operator[](std::size_t position) const { return entries_[position]; }
    const std::vector<std::string>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // Replaces the entries wholesale; they are sorted on the way in.
    void Assign(std::vector<std::string> entries);
    // Keeps only the first of each run of neighbouring entries that are exactly equal;
    // returns how many entries it removed.
    std::size_t RemoveDuplicates();

private:
    std::vector<std::string> entries_;
};

}  // namespace infobot
