#pragma once

// WeatherMod: the weather lookup. It reads a weather site's local-weather page
// ("/weather/local/" and a US zip code), an HTML page that carries, in this order:
//   "Local Forecast for " and the place as "City, ST (zip)";
//   "obsTempTextA>" and the temperature in whole degrees, then "&deg;";
//   "obsTextA>" and the sky condition, then "</B>";
//   a second "obsTextA>Feels Like<BR>" and the felt temperature, then "&deg;";
//   six cells "obsInfo2>" (UV index, dew point, humidity, visibility, pressure, wind), the
//   visibility ending in "</TD>", the wind in "&nbsp;".
// Each value is cut at a fixed offset and length from its marker.

#include <cstdint>
#include <string>
#include <string_view>

#include "web/page_fetcher.h"

namespace infobot {

struct WeatherValues {
    std::string city;
    std::string state;  // the last 3 characters of the place: " NY"
    std::int16_t temperature = 0;
    std::string condition;
    std::string feels_like;
    std::string visibility;
    std::string wind;

    bool operator==(const WeatherValues&) const = default;
};

// Returns the values cut out of a local-weather page. A city without a comma and a
// temperature that is not a number cannot be taken; those keep their value from kept.
WeatherValues CutWeather(std::string_view page, WeatherValues kept);

// Returns the address of the local-weather page for zip on host; zip is percent-encoded.
std::string WeatherAddress(std::string_view host, std::string_view zip);

// Returns the reply: "City, ST - condition, 72º Feels like 70º, wind is blowing ..., ...".
std::string WeatherReply(const WeatherValues& values);

// The weather lookup, keeping the last values from one lookup to the next.
class WeatherMod {
public:
    // Fetches the local-weather page for zip and cuts the values out of it. Returns false,
    // leaving the values as they were, when no page came.
    bool Lookup(PageFetcher& fetcher, std::string_view host, std::string_view zip);

    const WeatherValues& values() const { return values_; }

private:
    WeatherValues values_;
};

}  // namespace infobot
