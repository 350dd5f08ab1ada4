#include "bot/sorted_list.h"

#include <algorithm>

#include "common/text.h"

namespace infobot {
namespace {

// Case decides only between entries equal without it, so exact twins always end up next
// to each other and RemoveDuplicates can find them.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SortsBefore(const std::string& a, const std::string& b) {
    if (IsAscii(a) && IsAscii(b)) {
        // The same order as below, without building the lower-cased copies.
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < common; ++i) {
            const char la = LowerAscii(a[i]);
            const char lb = LowerAscii(b[i]);
            if (la != lb) return la < lb;
        }
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    }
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
    // A list read back from its own file is already in order: one pass tells.
    if (!std::is_sorted(entries_.begin(), entries_.end(), SortsBefore))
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
