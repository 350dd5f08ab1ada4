#pragma once

// GetPage over HTTP with WinHTTP, the system's own HTTP library on Windows: the same limits,
// headers and decoding as the libcurl fetcher of the Linux build.

#include <string>
#include <string_view>

#include "web/get_page.h"
#include "web/page_fetcher.h"
#include "web/url.h"

namespace infobot {

class WinHttpFetcher final : public PageFetcher {
public:
    // Tells whether a numeric address is this machine's or its network's (IsPrivateAddress).
    using AddressCheck = bool (*)(std::string_view ip);

    // Redirects are followed here, up to 10, between http and https; one is refused when it
    // leads to an address is_private names, unless the first address of the fetch was such
    // an address itself (a site on loopback or the LAN).
    explicit WinHttpFetcher(FetchLimits limits = {}, AddressCheck is_private = IsPrivateAddress)
        : limits_(limits), is_private_(is_private) {}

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

    FetchLimits limits_;
    AddressCheck is_private_;
    std::string last_error_;
};

}  // namespace infobot
