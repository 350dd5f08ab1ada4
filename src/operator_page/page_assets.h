#pragma once

// The operator page's HTML, style sheet and script, compiled in: nothing is fetched at run
// time. The script puts every text from the bot on the page with textContent, never as
// markup, and the page has no inline script (the Content-Security-Policy forbids it).

#include <string_view>

namespace infobot::operator_page {

extern const std::string_view kIndexHtml;
extern const std::string_view kAppCss;
extern const std::string_view kAppJs;

}  // namespace infobot::operator_page
