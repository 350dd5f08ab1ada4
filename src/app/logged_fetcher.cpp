#include "app/logged_fetcher.h"

#include <string_view>

namespace infobot {
namespace {

// Returns the host (and port) of a web address, for a log line that leaves out what the
// address carries from chat.
std::string_view HostOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    return url.substr(0, url.find_first_of("/?#"));
}

}  // namespace

std::string LoggedFetcher::GetPage(const std::string& url) {
    std::string page = fetcher_.GetPage(url);
    if (const std::string error = last_error_(); !error.empty()) {
        log_.Write(LogLevel::kWarning,
                   "fetch from " + std::string(HostOf(url)) + " failed: " + error);
        log_.Write(LogLevel::kDebug, "the failed address: " + url);
    }
    return page;
}

}  // namespace infobot
