/*
 * Holds all the fetches of one command to a shared time limit and logs those that fail. GetPage
 * goes through Fetch, which caps each request by the time left, passes it to the inner fetcher and
 * subtracts the time that one reports as spent. Fetch also notes the largest body seen, which the
 * destructor uses to decide whether to release memory. The free functions read and write durations
 * and shorten addresses for the log.
 */
#include "web/fetch_budget.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/log.h"
#include "common/memory.h"

namespace infobot {
namespace {

// An answer this large leaves megabytes of freed blocks behind it.
constexpr std::size_t kLargeAnswer = std::size_t{256} << 10;

}  // namespace

std::optional<std::chrono::milliseconds> ParseFetchSeconds(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    // The whole text must be used up: "2.5x" stops at the x, and "1e3" stops at the e because only
    // fixed notation is read.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // Written as a negation so that "nan", which from_chars accepts, is turned down as well.
    if (!(seconds > 0) || seconds > 3600) return std::nullopt;
    // "2.5" gives 2500 ms. "0.0001" would round to 0, which Fetch takes as time used up, so the
    // least result is 1 ms.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

std::string DurationText(std::chrono::milliseconds duration) {
    const long long ms = duration.count();
    if (ms < 1000) return std::to_string(ms) + " ms";
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 keeps the leading zeros: for 1050 ms the rest is 50, 1050 loses its first
        // digit to give "050", and the result is "1.05 s".
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text + " s";
}

std::string HostOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    const std::string_view rest = url.substr(scheme + 3);
    return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

BudgetedFetcher::BudgetedFetcher(PageFetcher& inner, std::chrono::milliseconds total, Log log,
                                 std::string what)
    : inner_(inner), left_(total), log_(std::move(log)), what_(std::move(what)) {}

BudgetedFetcher::~BudgetedFetcher() {
    // Small answers leave too little behind to be worth the walk through the heap.
    if (largest_body_ >= kLargeAnswer) ReleaseFreedMemory();
}

std::string BudgetedFetcher::GetPage(const std::string& url) {
    return Fetch(url, {left_, ""}).body;
}

FetchResult BudgetedFetcher::Fetch(const std::string& url, const FetchOptions& options) {
    if (left_.count() <= 0) {
        FetchResult none;
        none.error = "not fetched: the time for this command is used up";
        Report(url, none.error);
        return none;
    }
    FetchOptions within = options;
    // With 20 s in total and 12 s spent on a first fetch, a second gets at most 8 s, even if its
    // options allow more.
    within.time_limit = std::min(options.time_limit, left_);
    FetchResult result = inner_.Fetch(url, within);
    // A negative spent time counts as zero, so it cannot add to the budget. left_ itself may fall
    // below zero, and the next fetch is then refused.
    left_ -= std::max(result.spent, std::chrono::milliseconds(0));
    // Capacity is measured rather than length, since that is the memory the string really holds.
    largest_body_ = std::max(largest_body_, result.body.capacity());
    if (!result.ok()) Report(url, result.error);
    return result;
}

void BudgetedFetcher::Report(const std::string& url, std::string_view problem) const {
    if (!log_) return;
    // The host only: the rest of the address carries what was said in the room.
    log_(Tagged(LogLevel::kWarning, what_ + ": " + HostOf(url) + ": " + std::string(problem)));
    log_(Tagged(LogLevel::kDebug, what_ + ": the address was " + url));
}

}  // namespace infobot
