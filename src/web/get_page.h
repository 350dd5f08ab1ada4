#pragma once

// GetPage over HTTP with libcurl's easy interface.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "web/page_fetcher.h"
#include "web/url.h"

namespace infobot {

// How long a fetch may take and how much it may hold. The connect and idle limits are the
// usual defaults of a Windows desktop HTTP stack: a minute to connect, half a minute without
// any data. The total limit is ours: a server that drips a byte now and then would
// otherwise hold the room for as long as it likes.
struct FetchLimits {
    std::chrono::milliseconds connect{60'000};
    // A transfer that moves no data (under 1 byte a second) for this long is given up.
    std::chrono::seconds idle{30};
    // Bytes of body kept; the rest of a larger page is dropped.
    std::size_t max_body = std::size_t{4} << 20;
    // A GetPage ends, whatever the server does, once this much time has passed.
    std::chrono::milliseconds total{20'000};
};

class CurlFetcher final : public PageFetcher {
public:
    // Tells whether a numeric address is this machine's or its network's (IsPrivateAddress).
    using AddressCheck = bool (*)(std::string_view ip);

    // A redirect is refused when it leads to an address is_private names, unless the first
    // address of the fetch was such an address itself (a site on loopback or the LAN).
    explicit CurlFetcher(FetchLimits limits = {}, AddressCheck is_private = IsPrivateAddress);
    ~CurlFetcher() override;
    CurlFetcher(const CurlFetcher&) = delete;
    CurlFetcher& operator=(const CurlFetcher&) = delete;

    // Blocking GET of an http or https address: no proxy, no User-Agent, nothing cached,
    // within the total limit. Returns the body (of error pages too) read as UTF-8 else
    // Windows-1252; what arrived before a failure part-way; empty when nothing arrived or
    // the time ran out.
    std::string GetPage(const std::string& url) override;
    // The same fetch within options' time limit and with its User-Agent, telling the
    // status and why it failed.
    FetchResult Fetch(const std::string& url, const FetchOptions& options) override;

    // Why the last fetch failed ("HTTP 404" for an error page); empty when it did not.
    const std::string& last_error() const { return last_error_; }

private:
    FetchResult FetchOnce(const std::string& url, const FetchOptions& options);
    bool RanOutTheClock(std::chrono::milliseconds spent, const FetchOptions& options) const;

    FetchLimits limits_;
    AddressCheck is_private_;
    std::string last_error_;
};

}  // namespace infobot
