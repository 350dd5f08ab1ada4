#include "web/get_page.h"

namespace infobot {

CurlFetcher::CurlFetcher() = default;
CurlFetcher::~CurlFetcher() = default;

std::string CurlFetcher::GetPage(const std::string& /*url*/) { return {}; }

}  // namespace infobot
