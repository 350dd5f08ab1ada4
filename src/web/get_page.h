#pragma once

// GetPage over HTTP with libcurl's easy interface.

#include <chrono>
#include <cstddef>
#include <string>

#include "web/page_fetcher.h"

namespace infobot {

// How long a fetch may take and how much it may hold. The defaults follow the desktop HTTP
// stack the bot was made for: a minute to connect, half a minute without any data.
struct FetchLimits {
    std::chrono::milliseconds connect{60'000};
    // A transfer that moves no data (under 1 byte a second) for this long is given up.
    std::chrono::seconds idle{30};
    // Bytes of body kept; the rest of a larger page is dropped.
    std::size_t max_body = std::size_t{4} << 20;
};

class CurlFetcher final : public PageFetcher {
public:
    explicit CurlFetcher(FetchLimits limits = {});
    ~CurlFetcher() override;
    CurlFetcher(const CurlFetcher&) = delete;
    CurlFetcher& operator=(const CurlFetcher&) = delete;

    // Blocking GET of an http or https address: no proxy, no User-Agent, nothing cached.
    // Returns the body (of error pages too) read as UTF-8 else Windows-1252; what arrived
    // before a failure part-way; empty when nothing arrived.
    std::string GetPage(const std::string& url) override;

    // Why the last fetch failed ("HTTP 404" for an error page); empty when it did not.
    const std::string& last_error() const { return last_error_; }

private:
    FetchLimits limits_;
    std::string last_error_;
};

}  // namespace infobot
