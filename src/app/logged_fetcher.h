#pragma once

// The web as the bot sees it, with every failed fetch and its reason in the log, whichever
// fetcher (libcurl, WinHTTP) does the fetching.

#include <functional>
#include <string>

#include "app/logger.h"
#include "web/page_fetcher.h"

namespace infobot {

class LoggedFetcher final : public PageFetcher {
public:
    // fetcher: any page fetcher that tells, through last_error(), why its last page failed.
    template <class Fetcher>
    LoggedFetcher(Fetcher& fetcher, Logger& log)
        : fetcher_(fetcher),
          last_error_([&fetcher]() -> std::string { return fetcher.last_error(); }),
          log_(log) {}
    std::string GetPage(const std::string& url) override;
    // The lookups fetch through a budget that logs each failure with the lookup's name.
    FetchResult Fetch(const std::string& url, const FetchOptions& options) override {
        return fetcher_.Fetch(url, options);
    }

private:
    PageFetcher& fetcher_;
    std::function<std::string()> last_error_;
    Logger& log_;
};

}  // namespace infobot
