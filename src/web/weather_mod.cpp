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

// The page's markers and how much text after each holds the value. Positions count from 1,
// as InStr and Mid do; a value starts right after its marker.
constexpr std::string_view kPlaceMark = "Local Forecast for ";
constexpr std::size_t kPlaceWidth = 17;  // "New York, NY (10001)": city, state and "("
constexpr std::string_view kTempMark = "obsTempTextA>";
constexpr std::size_t kTempWidth = 5;  // "-12.5" before "&deg;"
constexpr std::string_view kSkyMark = "obsTextA>";
constexpr std::size_t kSkyWidth = 30;
// The felt temperature's cell: "obsTextA>Feels Like<BR> 70&deg;F"; its value stands this far
// after the start of the "obsTextA" that opens it (the ">Feels Like<BR> " label skipped).
constexpr std::string_view kFeelsMark = "obsTextA";
constexpr std::size_t kFeelsSkip = 23;
constexpr std::size_t kFeelsWidth = 30;
// The six info cells "obsInfo2>...": the 4th holds the visibility, the 6th the wind.
constexpr std::string_view kInfoMark = "obsInfo2";
constexpr std::size_t kInfoSkip = kInfoMark.size() + 1;  // the marker and its ">"
constexpr int kInfoCells = 6;
constexpr int kVisibilityCell = 4;
constexpr int kWindCell = 6;
constexpr std::size_t kInfoWidth = 30;
constexpr std::size_t kWindWidth = 40;

}  // namespace

WeatherValues CutWeather(std::string_view page, WeatherValues kept) {
    WeatherValues v = std::move(kept);

    // A missing marker counts as position 0: the cut then reads near the top of the page,
    // and the "HEAD" tests blank what it finds there.
    const std::size_t place_at = InStr(page, kPlaceMark);
    const std::string place = CutBefore(Mid(page, place_at + kPlaceMark.size(), kPlaceWidth), "(");
    if (const std::size_t comma = InStr(place, ","); comma != 0) v.city = Left(place, comma - 1);
    v.state = Right(place, 3);

    const std::size_t temp_at = InStr(page, kTempMark);
    if (const auto t = ToInt16(CutBefore(Mid(page, temp_at + kTempMark.size(), kTempWidth), "&"))) {
        v.temperature = *t;
    }

    std::size_t p = InStr(page, kSkyMark);
    v.condition = CutBefore(Mid(page, p + kSkyMark.size(), kSkyWidth), "</B>");
    if (HasHead(v.condition)) {
        v.condition = " ";
        v.temperature = 0;
    }

    p = InStr(page, kFeelsMark, p + kSkyMark.size());
    v.feels_like = CutBefore(Mid(page, p + kFeelsSkip, kFeelsWidth), "&deg");
    if (InStr(v.feels_like, " ") != 0 || HasHead(v.feels_like)) v.feels_like = " ";

    // Each cell is looked for from just past the one before (the first: past the feels cell).
    for (int n = 1; n <= kInfoCells; ++n) {
        p = InStr(page, kInfoMark, p + kInfoSkip);
        const std::string cell = Mid(page, p + kInfoSkip, n < kWindCell ? kInfoWidth : kWindWidth);
        if (n == kVisibilityCell) {
            v.visibility = CutBefore(cell, "</TD>");
            if (HasHead(v.visibility)) v.visibility = " ";
        } else if (n == kWindCell) {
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
