/*
 * Gives a fetcher that supplies only GetPage a working Fetch, and reduces a fetch result to one
 * reason text, the fetch's own error outranking the HTTP status.
 */
#include "web/page_fetcher.h"

namespace infobot {

std::string FailureReason(const FetchResult& result) {
    if (!result.error.empty()) return result.error;
    return result.status >= 400 ? "HTTP " + std::to_string(result.status) : std::string();
}

FetchResult PageFetcher::Fetch(const std::string& url, const FetchOptions& /*options*/) {
    FetchResult result;
    result.body = GetPage(url);
    if (result.body.empty()) {
        result.error = "no page";
    } else {
        // GetPage tells no status, so 200 stands for any page that came.
        result.status = 200;
    }
    return result;
}

}  // namespace infobot
