/*
 * Keeps one token bucket per key: Note refills it for the time passed, spends a token per line and
 * starts an ignore period when less than one is left. Prune bounds the map by dropping people at
 * rest.
 */
#include "client/flood_guard.h"

#include <algorithm>

namespace client {
namespace {

// Beyond this many people remembered, those at rest are forgotten.
constexpr std::size_t kRemembered = 512;

}  // namespace

// The floor on seconds keeps the refill rate from dividing by zero.
FloodGuard::FloodGuard(std::size_t lines, double seconds, double ignore_seconds)
    : lines_(lines), seconds_(std::max(seconds, 0.001)), ignore_seconds_(ignore_seconds) {}

FloodGuard::Verdict FloodGuard::Note(const std::string& key, double now) {
    if (lines_ == 0) return Verdict::kPass;
    if (people_.size() >= kRemembered && !people_.contains(key)) Prune(now);
    auto [it, added] = people_.try_emplace(key);
    Person& p = it->second;
    if (added) {
        p.tokens = static_cast<double>(lines_);
        p.at = now;
    }
    // Returns before the refill, so lines sent while ignored neither lengthen the period nor move
    // the bucket's clock.
    if (p.ignored_until >= now) return Verdict::kIgnored;
    const double rate = static_cast<double>(lines_) / seconds_;
    p.tokens = std::min(static_cast<double>(lines_), p.tokens + (now - p.at) * rate);
    p.at = now;
    if (p.tokens >= 1) {
        p.tokens -= 1;
        return Verdict::kPass;
    }
    p.ignored_until = now + ignore_seconds_;
    p.tokens = 0;
    return Verdict::kStartIgnoring;
}

void FloodGuard::Rename(const std::string& from, const std::string& to) {
    const auto it = people_.find(from);
    if (it == people_.end() || from == to) return;
    // Copied first because erase ends the entry's life; a record already under the new key is
    // overwritten.
    const Person p = it->second;
    people_.erase(it);
    people_[to] = p;
}

bool FloodGuard::Ignoring(const std::string& key, double now) const {
    const auto it = people_.find(key);
    return it != people_.end() && it->second.ignored_until >= now;
}

// Someone not ignored whose bucket would be full again equals a newcomer, so forgetting them
// changes no verdict.
void FloodGuard::Prune(double now) {
    const double rate = static_cast<double>(lines_) / seconds_;
    std::erase_if(people_, [&](const auto& entry) {
        const Person& p = entry.second;
        return p.ignored_until < now &&
               p.tokens + (now - p.at) * rate >= static_cast<double>(lines_);
    });
}

}  // namespace client
