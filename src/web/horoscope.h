#pragma once

// The daily horoscope. The astrology site's page for a sign
// ("/us/astrology/today/<sign>dailyhoroscope.html") holds today's text right after
// "<font face=\"Arial\" size=\"-1\" color=black>", up to "</font></TD></TR></table>".

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "web/page_fetcher.h"

namespace infobot {

struct Sign {
    std::string_view name;
    std::string_view path;
};

// The 12 signs, in the order they are tested.
extern const std::array<Sign, 12> kSigns;

// Returns the sign whose name equals text lower-cased; nothing for any other text.
const Sign* FindSign(std::string_view text);

// Returns today's text cut out of a sign's page; nothing when the page ends before the text
// or the text has no end.
std::optional<std::string> CutHoroscope(std::string_view page);

// The horoscope lookup: "Invalid Sign" without a fetch for a text that names no sign.
// Nothing when there is no answer to send.
std::optional<std::string> HoroscopeLookup(PageFetcher& fetcher, std::string_view host,
                                           std::string_view sign);

}  // namespace infobot
