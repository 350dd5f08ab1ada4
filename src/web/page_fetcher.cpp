#include "web/page_fetcher.h"

namespace infobot {

FetchResult PageFetcher::Fetch(const std::string& url, const FetchOptions& /*options*/) {
    FetchResult result;
    result.body = GetPage(url);
    if (result.body.empty()) {
        result.error = "no page";
    } else {
        result.status = 200;
    }
    return result;
}

}  // namespace infobot
