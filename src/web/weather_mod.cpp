#include "web/weather_mod.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "common/text.h"
#include "web/url.h"

namespace infobot {
namespace {

// Trims blanks, keeps what stands before the first mark, trims again.
std::string CutBefore(std::string_view text, std::string_view mark) {
    const std::string trimmed = TrimBlanks(text);
    const std::size_t at = InStr(trimmed, mark);
    return TrimBlanks(at == 0 ? trimmed : Left(trimmed, at - 1));
}

// Reads decimal text as a 16-bit integer, a fraction going to the nearest, a half to the
// even one; nothing when it is not a number or does not fit.
std::optional<std::int16_t> ToInt16(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::fixed);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    const double rounded = std::nearbyint(negative ? -value : value);  // ties to even
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(rounded);
}

bool HasHead(std::string_view text) { return InStr(text, "HEAD") != 0; }

}  // namespace

WeatherValues CutWeather(std::string_view page, WeatherValues kept) {
    WeatherValues v = std::move(kept);

    // A missing marker counts as position 0: the cut then reads near the top of the page,
    // and the "HEAD" tests blank what it finds there.
    const std::size_t place_at = InStr(page, "Local Forecast for ");
    const std::string place = CutBefore(Mid(page, place_at + 19, 17), "(");
    if (const std::size_t comma = InStr(place, ","); comma != 0) v.city = Left(place, comma - 1);
    v.state = Right(place, 3);

    const std::size_t temp_at = InStr(page, "obsTempTextA>");
    if (const auto t = ToInt16(CutBefore(Mid(page, temp_at + 13, 5), "&"))) v.temperature = *t;

    std::size_t p = InStr(page, "obsTextA>");
    v.condition = CutBefore(Mid(page, p + 9, 30), "</B>");
    if (HasHead(v.condition)) {
        v.condition = " ";
        v.temperature = 0;
    }

    p = InStr(page, "obsTextA", p + 9);
    v.feels_like = CutBefore(Mid(page, p + 23, 30), "&deg");
    if (InStr(v.feels_like, " ") != 0 || HasHead(v.feels_like)) v.feels_like = " ";

    for (int n = 1; n <= 6; ++n) {
        p = InStr(page, "obsInfo2", p + 9);
        const std::string cell = Mid(page, p + 9, n < 6 ? 30 : 40);
        if (n == 4) {
            v.visibility = CutBefore(cell, "</TD>");
            if (HasHead(v.visibility)) v.visibility = " ";
        } else if (n == 6) {
            v.wind = CutBefore(cell, "&nbsp") + " Mph";
            if (HasHead(v.wind)) v.wind = " ";
        }
    }
    return v;
}

std::string WeatherAddress(std::string_view host, std::string_view zip) {
    return "http://" + std::string(host) + "/weather/local/" + PercentEncode(zip);
}

std::string WeatherReply(const WeatherValues& v) {
    return v.city + "," + v.state + " - " + v.condition + ", " + DecimalText(v.temperature) +
           "\u00BA Feels like " + v.feels_like + "\u00BA, wind is blowing " + v.wind +
           ", Visibility is " + v.visibility;
}

bool WeatherMod::Lookup(PageFetcher& fetcher, std::string_view host, std::string_view zip) {
    const std::string page = fetcher.GetPage(WeatherAddress(host, zip));
    if (page.empty()) return false;
    values_ = CutWeather(page, values_);
    return true;
}

}  // namespace infobot
