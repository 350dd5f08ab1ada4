/*
 * Tests how weather values are cut from a page, put into a reply and carried from one lookup to
 * the next. PageParts holds the variable texts of a page, With changes one of them and WeatherPage
 * writes the markup around them. CutWeather takes the earlier values as well as the page, because
 * some fields fall back to them. WeatherMod holds those values between calls to Lookup.
 */
#include "web/weather_mod.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace infobot {

namespace {

// The defaults make a complete page, so WeatherPage({}) is the normal case and each other case
// changes one part.
struct PageParts {
    std::string place = "New York, NY (10001)";
    std::string temperature = "72";
    std::string condition = "Partly Cloudy";
    std::string feels_like = "70";
    std::string visibility = "10.0 miles";
    std::string wind = "From NW at 9";
    bool sky_cells = true;  // the condition and the felt temperature
};

// A local-weather page in the site's layout, its six info cells told apart.
std::string WeatherPage(const PageParts& p) {
    // The info cells share one class, so they can be told apart only by order: visibility is the
    // fourth and wind the sixth. The other four hold filler words that would show up in a result
    // if the count were off.
    return "<HTML>\n<HEAD>\n<TITLE>Weather</TITLE>\n</HEAD>\n<BODY>\n"
           "<TD>Local Forecast for " +
           p.place +
           "</TD>\n"
           "<B CLASS=obsTempTextA>" +
           p.temperature + "&deg;F</B>\n" +
           (p.sky_cells ? "<B CLASS=obsTextA>" + p.condition +
                              "</B><BR>\n"
                              "<B CLASS=obsTextA>Feels Like<BR> " +
                              p.feels_like + "&deg;F</B>\n"
                        : "") +
           "<TD CLASS=obsInfo2>uv</TD><TD CLASS=obsInfo2>dew</TD>"
           "<TD CLASS=obsInfo2>humidity</TD><TD CLASS=obsInfo2>" +
           p.visibility +
           "</TD>"
           "<TD CLASS=obsInfo2>pressure</TD><TD CLASS=obsInfo2>" +
           p.wind +
           "&nbsp;mph</TD>\n"
           "</BODY></HTML>";
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
PageParts With(void (*change)(PageParts&)) {
    PageParts p;
    change(p);
    return p;
}

TEST(WeatherMod, CutsTheValuesAtTheirMarkers) {
    WeatherValues kept;
    kept.city = "Oldtown";
    kept.temperature = 55;
    struct Case {
        const char* name;
        std::string page;
        WeatherValues expected;
    } const cases[] = {
        {"all there",
         WeatherPage({}),
         {"New York", " NY", 72, "Partly Cloudy", "70", "10.0 miles", "From NW at 9 Mph"}},
        {"below zero",
         WeatherPage(With([](PageParts& p) { p.temperature = "-12"; })),
         {"New York", " NY", -12, "Partly Cloudy", "70", "10.0 miles", "From NW at 9 Mph"}},
        {"a half goes to the even degree",
         WeatherPage(With([](PageParts& p) { p.temperature = "72.5"; })),
         {"New York", " NY", 72, "Partly Cloudy", "70", "10.0 miles", "From NW at 9 Mph"}},
        {"and up when that is even",
         WeatherPage(With([](PageParts& p) { p.temperature = "73.5"; })),
         {"New York", " NY", 74, "Partly Cloudy", "70", "10.0 miles", "From NW at 9 Mph"}},
        {"no number keeps the last temperature",
         WeatherPage(With([](PageParts& p) { p.temperature = "N/A"; })),
         {"New York", " NY", 55, "Partly Cloudy", "70", "10.0 miles", "From NW at 9 Mph"}},
        {"too big for 16 bits keeps it too",
         WeatherPage(With([](PageParts& p) { p.temperature = "99999"; })),
         {"New York", " NY", 55, "Partly Cloudy", "70", "10.0 miles", "From NW at 9 Mph"}},
        {"a long place is cut at 17 characters",
         WeatherPage(With([](PageParts& p) { p.place = "Rancho Santa Margarita, CA (92688)"; })),
         {"Oldtown", "arg", 72, "Partly Cloudy", "70", "10.0 miles", "From NW at 9 Mph"}},
        {"felt temperature of two words is a blank",
         WeatherPage(With([](PageParts& p) { p.feels_like = "N A"; })),
         {"New York", " NY", 72, "Partly Cloudy", " ", "10.0 miles", "From NW at 9 Mph"}},
        {"no condition marker: blank condition, zero degrees",
         WeatherPage(With([](PageParts& p) { p.sky_cells = false; })),
         {"New York", " NY", 0, " ", " ", "10.0 miles", "From NW at 9 Mph"}},
        {"empty page", "", {"Oldtown", "", 55, "", "", "", " Mph"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CutWeather(c.page, kept), c.expected) << c.name;
}

// The state "m -" comes from the page's title. The .weather command answers this same page with
// "Invalid zipcode".
TEST(WeatherMod, TheSitesNotFoundPageEndsThePlaceInMDash) {
    const std::string page =
        "<html>\n<head>\n<title>wxsample.com - Page Not Found</title>\n</head>\n</html>";
    EXPECT_EQ(CutWeather(page, {}).state, "m -");
}

// The state brings its own leading blank, so only a comma goes between city and state. The sign is
// U+00BA, not the degree sign U+00B0.
TEST(WeatherMod, RepliesWithTheOrdinalSign) {
    const WeatherValues v{"New York", " NY", -3, "Snow", "-10", "2 miles", "N at 5 Mph"};
    EXPECT_EQ(WeatherReply(v),
              "New York, NY - Snow, -3\u00BA Feels like -10\u00BA, wind is blowing N at 5 Mph, "
              "Visibility is 2 miles");
}

TEST(WeatherMod, KeepsTheLastValuesBetweenLookups) {
    test_support::FakePages pages;
    pages.pages["http://wx/weather/local/10001"] = WeatherPage({});
    pages.pages["http://wx/weather/local/99999"] = WeatherPage(With([](PageParts& p) {
        p.place = "Nowhere (99999)";
        p.temperature = "?";
    }));
    WeatherMod weather;
    EXPECT_EQ(weather.values(), WeatherValues{});

    // The second page has neither a comma in its place nor a number, so city and temperature stay
    // from the first, while the state becomes "ere" from "Nowhere".
    ASSERT_TRUE(weather.Lookup(pages, "wx", "10001"));
    ASSERT_TRUE(weather.Lookup(pages, "wx", "99999"));
    EXPECT_EQ(weather.values().city, "New York");
    EXPECT_EQ(weather.values().temperature, 72);
    EXPECT_EQ(weather.values().state, "ere");

    // No page at all: nothing to cut, and nothing changes.
    const WeatherValues before = weather.values();
    // Cutting an empty page would blank the text fields, so Lookup has to return before the cut.
    EXPECT_FALSE(weather.Lookup(pages, "wx", "00000"));
    EXPECT_EQ(weather.values(), before);
}

}  // namespace
}  // namespace infobot
