#pragma once

// The seam to the web: the whole body of a page by address, empty when it cannot be had.

#include <string>

namespace infobot {

class PageFetcher {
public:
    virtual ~PageFetcher() = default;
    // Returns the page's body as UTF-8 text; empty on any failure.
    virtual std::string GetPage(const std::string& url) = 0;
};

}  // namespace infobot
