#pragma once

// GetPage over HTTP with libcurl's easy interface.

#include <string>

#include "web/page_fetcher.h"

namespace infobot {

class CurlFetcher final : public PageFetcher {
public:
    CurlFetcher();
    ~CurlFetcher() override;
    CurlFetcher(const CurlFetcher&) = delete;
    CurlFetcher& operator=(const CurlFetcher&) = delete;

    std::string GetPage(const std::string& url) override;
};

}  // namespace infobot
