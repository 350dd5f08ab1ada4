#pragma once

// The fetches one command makes: they share one total time limit, so a command that asks
// two sites still ends within it, and each failure is told to the operator's log.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "web/page_fetcher.h"

namespace infobot {

// The total time the fetches of one command may take, unless a setting says otherwise.
inline constexpr std::chrono::milliseconds kDefaultFetchTotal{20'000};

// Returns the time limit named by a setting in seconds ("20", "2.5"): more than 0, at most
// an hour; nothing for any other text.
std::optional<std::chrono::milliseconds> ParseFetchSeconds(std::string_view text);

// Returns a duration for the log: "20 s", "1.5 s", "250 ms".
std::string DurationText(std::chrono::milliseconds duration);

// Returns the host (and port) of a web address; the whole text when it has no "://".
std::string HostOf(std::string_view url);

class BudgetedFetcher final : public PageFetcher {
public:
    using Log = std::function<void(std::string_view)>;

    // what names the lookup in log lines ("weather"); total is the time all fetches
    // through this object may take together.
    BudgetedFetcher(PageFetcher& inner, std::chrono::milliseconds total, Log log, std::string what);
    // Gives the memory of a large answer back to the system: the command is over, and the
    // allocator would otherwise keep its peak for the rest of the run.
    ~BudgetedFetcher();

    // A fetch without User-Agent, within what is left of the time.
    std::string GetPage(const std::string& url) override;
    // A fetch within options' limit and what is left of the time, whichever is less.
    FetchResult Fetch(const std::string& url, const FetchOptions& options) override;

    // Logs a problem with a fetched answer: "what: host: problem".
    void Report(const std::string& url, std::string_view problem) const;

    std::chrono::milliseconds left() const { return left_; }

private:
    PageFetcher& inner_;
    std::chrono::milliseconds left_;
    Log log_;
    std::string what_;
    std::size_t largest_body_ = 0;
};

}  // namespace infobot
