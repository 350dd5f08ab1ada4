#include "bot/sorted_list.h"

#include <algorithm>

#include "common/text.h"

namespace infobot {
namespace {

// Case decides only between entries equal without it, so exact twins always end up next
// to each other and RemoveDuplicates can find them.
bool SortsBefore(const std::string& a, const std::string& b) {
    const std::string la = LCase(a);
    const std::string lb = LCase(b);
    return la < lb || (la == lb && a < b);
}

}  // namespace

std::size_t SortedList::Add(std::string text) {
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), text, SortsBefore);
    const auto position = static_cast<std::size_t>(at - entries_.begin());
    entries_.insert(at, std::move(text));
    Tell([&](StateObserver& o) { o.EntryAdded(id_, position); });
    return position;
}

void SortedList::RemoveAt(std::size_t position) {
    if (position >= entries_.size()) return;
    std::string erased = std::move(entries_[position]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    Tell([&](StateObserver& o) { o.EntryRemoved(id_, position, erased); });
}

SortedList& SortedList::operator=(const SortedList& other) {
    if (this != &other) {
        entries_ = other.entries_;
        Tell([&](StateObserver& o) { o.ListReplaced(id_); });
    }
    return *this;
}

void SortedList::Clear() {
    entries_.clear();
    Tell([&](StateObserver& o) { o.ListCleared(id_); });
}

void SortedList::Assign(std::vector<std::string> entries) {
    entries_ = std::move(entries);
    std::stable_sort(entries_.begin(), entries_.end(), SortsBefore);
    Tell([&](StateObserver& o) { o.ListReplaced(id_); });
}

std::size_t SortedList::RemoveDuplicates() {
    const std::size_t before = entries_.size();
    entries_.erase(std::unique(entries_.begin(), entries_.end()), entries_.end());
    const std::size_t removed = before - entries_.size();
    if (removed > 0) Tell([&](StateObserver& o) { o.DuplicatesRemoved(id_); });
    return removed;
}

}  // namespace infobot
