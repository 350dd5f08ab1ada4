#include "bot/sorted_list.h"

#include <algorithm>

#include "bot/text.h"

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
    return position;
}

void SortedList::RemoveAt(std::size_t position) {
    if (position < entries_.size()) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    }
}

void SortedList::Assign(std::vector<std::string> entries) {
    entries_ = std::move(entries);
    std::stable_sort(entries_.begin(), entries_.end(), SortsBefore);
}

std::size_t SortedList::RemoveDuplicates() {
    const std::size_t before = entries_.size();
    entries_.erase(std::unique(entries_.begin(), entries_.end()), entries_.end());
    return before - entries_.size();
}

}  // namespace infobot
