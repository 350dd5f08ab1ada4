#pragma once

// Keeps one person from flooding the bot: a person who sends lines faster than a set rate is
// ignored for a while. Any room service can use it; people are known by whatever key the
// network compares names by.

#include <cstddef>
#include <string>
#include <unordered_map>

namespace client {

class FloodGuard {
public:
    enum class Verdict { kPass, kStartIgnoring, kIgnored };

    // More than lines lines within seconds (a bucket of lines refilled at lines/seconds)
    // makes a person ignored for ignore_seconds; lines 0 turns the guard off.
    FloodGuard(std::size_t lines, double seconds, double ignore_seconds);

    // Notes a line from the person known by key at time now (seconds).
    Verdict Note(const std::string& key, double now);
    // The person now goes by another key (a nick change).
    void Rename(const std::string& from, const std::string& to);
    // Returns whether key is being ignored at now.
    bool Ignoring(const std::string& key, double now) const;

private:
    struct Person {
        double tokens = 0;
        double at = 0;
        double ignored_until = -1;
    };
    void Prune(double now);

    std::size_t lines_;
    double seconds_;
    double ignore_seconds_;
    std::unordered_map<std::string, Person> people_;
};

}  // namespace client
