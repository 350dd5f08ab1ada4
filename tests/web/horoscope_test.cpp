/*
 * Tests the horoscope command's parts: finding a sign by name, cutting the day's text from a page,
 * and the lookup that joins the two. The lookup turns the sign into a path, fetches it from
 * FakePages and cuts the result, and an unknown sign must end it before the fetch.
 */
#include "web/horoscope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/text.h"
#include "support/harness.h"

namespace infobot {
namespace {

using Answer = std::optional<std::string>;

TEST(Horoscope, SignsAreFoundByExactNameInAnyCase) {
    EXPECT_EQ(kSigns.front().name, "pisces");
    EXPECT_EQ(kSigns.back().name, "scorpio");
    for (const Sign& sign : kSigns) {
        EXPECT_EQ(sign.path,
                  "/us/astrology/today/" + std::string(sign.name) + "dailyhoroscope.html");
        // Compares addresses: the result must be the entry in kSigns itself, not an equal copy.
        EXPECT_EQ(FindSign(UCase(sign.name)), &sign);
    }
    for (const char* text : {" leo", "leo ", "leos", "", "Ophiuchus"}) {
        EXPECT_EQ(FindSign(text), nullptr) << text;
    }
}

TEST(Horoscope, CutsTodaysText) {
    const std::string marker = "<font face=\"Arial\" size=\"-1\" color=black>";
    const std::string end = "</font></TD></TR></table>";
    struct Case {
        const char* name;
        std::string page;
        Answer expected;
    } const cases[] = {
        {"text", "<table><tr><td>" + marker + "A good day." + end, "A good day."},
        {"marks in other case", "<TABLE>" + UCase(marker) + "Shout." + LCase(end), "Shout."},
        {"missing marker: from character 41", std::string(40, '-') + "Rest." + end, "Rest."},
        {"no end", marker + "A good day.", std::nullopt},
        {"empty page", "", std::nullopt},
    };
    // Without the marker the text starts after the first 40 characters, here the dashes. The end
    // mark is required in every case.
    for (const Case& c : cases) EXPECT_EQ(CutHoroscope(c.page), c.expected) << c.name;
}

TEST(Horoscope, AsksNothingForAnUnknownSign) {
    test_support::FakePages pages;
    pages.pages["http://astro/us/astrology/today/leodailyhoroscope.html"] =
        "<font face=\"Arial\" size=\"-1\" color=black>Roar.</font></TD></TR></table>";
    EXPECT_EQ(HoroscopeLookup(pages, "astro", "LeO"), "Roar.");
    EXPECT_EQ(HoroscopeLookup(pages, "astro", " leo"), "Invalid Sign");
    // Still one after two lookups: " leo" was turned down without a request.
    EXPECT_EQ(pages.requested.size(), 1U);
    EXPECT_EQ(HoroscopeLookup(pages, "astro", "aries"), std::nullopt);  // no page
}

}  // namespace
}  // namespace infobot
