#pragma once

// The seam to the web: the whole body of a page by address, empty when it cannot be had.

#include <chrono>
#include <string>

namespace infobot {

// How one fetch is made.
struct FetchOptions {
    // The fetch ends, whatever the server does, once this much time has passed.
    std::chrono::milliseconds time_limit{20'000};
    // Sent as the User-Agent header when not empty; no such header when empty.
    std::string user_agent;
};

// What one fetch brought.
struct FetchResult {
    std::string body;  // as UTF-8 text; what arrived before a failure part-way
    int status = 0;    // the HTTP status; 0 when no response came
    // Why the fetch failed, for the operator's log; empty when it completed.
    std::string error;
    std::chrono::milliseconds spent{0};  // how long the fetch took

    bool ok() const { return error.empty(); }
};

// Returns why result is no good page, for the operator's log: the fetch's own error, else
// "HTTP N" for an error status; empty for a good page.
std::string FailureReason(const FetchResult& result);

class PageFetcher {
public:
    virtual ~PageFetcher() = default;
    // Returns the page's body as UTF-8 text; empty on any failure.
    virtual std::string GetPage(const std::string& url) = 0;
    // Fetches url within options' limits. By default a GetPage whose empty body counts
    // as a failure.
    virtual FetchResult Fetch(const std::string& url, const FetchOptions& options);
};

}  // namespace infobot
