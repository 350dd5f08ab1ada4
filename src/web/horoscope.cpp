/*
 * Turns a sign's name into the text of its daily horoscope. HoroscopeLookup finds the sign in a
 * fixed table, fetches the page at that entry's path on the given host, and lets CutHoroscope take
 * out the text between two pieces of markup.
 */
#include "web/horoscope.h"

#include "common/text.h"
#include "web/page_cut.h"

namespace infobot {

// Names must be in lower case here: FindSign lowers only the text it is given, so an entry with a
// capital could not match.
const std::array<Sign, 12> kSigns = {{
    {"pisces", "/us/astrology/today/piscesdailyhoroscope.html"},
    {"cancer", "/us/astrology/today/cancerdailyhoroscope.html"},
    {"aquarius", "/us/astrology/today/aquariusdailyhoroscope.html"},
    {"libra", "/us/astrology/today/libradailyhoroscope.html"},
    {"gemini", "/us/astrology/today/geminidailyhoroscope.html"},
    {"taurus", "/us/astrology/today/taurusdailyhoroscope.html"},
    {"virgo", "/us/astrology/today/virgodailyhoroscope.html"},
    {"capricorn", "/us/astrology/today/capricorndailyhoroscope.html"},
    {"aries", "/us/astrology/today/ariesdailyhoroscope.html"},
    {"leo", "/us/astrology/today/leodailyhoroscope.html"},
    {"sagittarius", "/us/astrology/today/sagittariusdailyhoroscope.html"},
    {"scorpio", "/us/astrology/today/scorpiodailyhoroscope.html"},
}};

const Sign* FindSign(std::string_view text) {
    const std::string lower = LCase(text);
    for (const Sign& sign : kSigns) {
        // The whole name must match, so "LEO" is found but "leo today" is not. The pointer leads
        // into the constant table, so callers do not free it.
        if (sign.name == lower) return &sign;
    }
    return nullptr;
}

std::optional<std::string> CutHoroscope(std::string_view page) {
    constexpr std::string_view kMarker = "<font face=\"Arial\" size=\"-1\" color=black>";
    const auto rest = RestFrom(page, After(page, kMarker, kMarker.size()));
    if (!rest) return std::nullopt;
    return Before(*rest, "</font></TD></TR></table>");
}

std::optional<std::string> HoroscopeLookup(PageFetcher& fetcher, std::string_view host,
                                           std::string_view sign) {
    const Sign* found = FindSign(sign);
    if (found == nullptr) return "Invalid Sign";
    // The path comes from the table, so the text the user typed does not become part of the
    // address.
    return CutHoroscope(fetcher.GetPage("http://" + std::string(host) + std::string(found->path)));
}

}  // namespace infobot
