/*
 * Serves the bundled sample pages from a local PageServer and reads them back over HTTP with the
 * real lookups, first one lookup at a time and then through a whole bot. The fixture starts the
 * server and passes its host to each lookup in place of a public site. Most expected texts are
 * copied from the sample pages, so a change to a page needs the same change here.
 */
#include "sample_site/sample_site.h"

#include <gtest/gtest.h>

#include "support/harness.h"
#include "web/dictionary.h"
#include "web/get_page.h"
#include "web/horoscope.h"
#include "web/names.h"
#include "web/weather_mod.h"

namespace infobot {
namespace {

// Loopback answers quickly, so short limits do no harm and keep a stuck request from holding up
// the run.
constexpr FetchLimits kQuick{std::chrono::milliseconds(1000), std::chrono::seconds(1), 1 << 20};

// The bundled pages, served on loopback and read by the real lookups.
class SampleSite : public ::testing::Test {
protected:
    PageServer server{AnswerFromSamplePages};
    CurlFetcher fetcher{kQuick};
    // Initialised from server, so it must stay declared after it.
    std::string host = server.host();
};

TEST_F(SampleSite, WeatherByZipCode) {
    WeatherMod weather;
    ASSERT_TRUE(weather.Lookup(fetcher, host, "10001"));
    EXPECT_EQ(WeatherReply(weather.values()),
              "New York, NY - Partly Cloudy, 72\u00BA Feels like 70\u00BA, wind is blowing From NW "
              "at 9 Mph, Visibility is 10.0 miles");
    ASSERT_TRUE(weather.Lookup(fetcher, host, "55701"));
    EXPECT_EQ(weather.values().temperature, -12);
    EXPECT_EQ(weather.values().feels_like, "-25");
    // An unknown code, a path leading to another lookup's page and an empty text must all end up
    // the same way.
    for (const char* unknown : {"99999", "../names/emily", ""}) {
        // True says only that a page was read, not that the code is known; the state "m -" marks
        // an unknown one, which the bot reports as "Invalid zipcode".
        ASSERT_TRUE(weather.Lookup(fetcher, host, unknown)) << unknown;
        EXPECT_EQ(weather.values().state, "m -") << unknown;
    }
}

TEST_F(SampleSite, DefinitionsAndThesaurus) {
    // Put together at run time because it contains the host of this run's server. The link has the
    // word in lower case while the visible text keeps the asker's "Apple".
    const std::string link = "<a href=http://" + host + "/entry.php?word=apple>";
    EXPECT_EQ(DefinitionLookup(fetcher, host, host, "Apple"),
              link +
                  "Apple</a> - The round fruit of a tree of the rose family, with red, yellow or "
                  "green skin and crisp flesh.");
    EXPECT_EQ(DefinitionLookup(fetcher, host, host, "zephyr"),
              "zephyr - a gentle breeze from the west");
    EXPECT_EQ(DefinitionLookup(fetcher, host, host, "qqq"), "Definition not found");
    EXPECT_EQ(ThesaurusLookup(fetcher, host, "happy", Thesaurus::kAntonyms),
              "[Antonyms for happy] - sad, unhappy, miserable, gloomy");
    EXPECT_EQ(ThesaurusLookup(fetcher, host, "qqq", Thesaurus::kSynonyms), "Synonyms not found");
}

TEST_F(SampleSite, EverySignHasItsHoroscope) {
    for (const Sign& sign : kSigns) {
        const auto text = HoroscopeLookup(fetcher, host, sign.name);
        // Has to be an ASSERT, since the lines below dereference text.
        ASSERT_TRUE(text) << sign.name;
        EXPECT_NE(*text, "Invalid Sign");
        // No angle bracket left means that the page's tags were stripped from the reading.
        EXPECT_EQ(text->find('<'), std::string::npos) << *text;
    }
}

TEST_F(SampleSite, NameMeanings) {
    EXPECT_EQ(NameLookup(fetcher, host, "Michael"),
              "Michael - [<b>Gender: </b>Male] [<b>Meaning: </b>Who is like God?] [<b>Origin: "
              "</b>Hebrew]");
    EXPECT_EQ(NameLookup(fetcher, host, "emily"),
              "emily - [<b>Gender: </b>Female] [<b>Meaning: </b>Rival; eager] [<b>Origin: "
              "</b>Latin]");
    EXPECT_EQ(NameLookup(fetcher, host, "Zork"), "Name not found.");
}

// What --sample-pages does: every lookup that fetches reads the sample pages, whatever
// sources the settings named before.
TEST_F(SampleSite, TheWholeBotAnswersFromThem) {
    test_support::HarnessOptions options;
    options.fetcher = &fetcher;
    test_support::Harness h(options);
    h.AddMember("Bobby", "Bob,");
    // Has to come before the first line is said, so that the lookups already go to the local
    // server.
    UsePageSources(h.settings(), host);
    const struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {".weather 10001",
         "New York, NY - Partly Cloudy, 72\u00BA Feels like 70\u00BA, wind is blowing From NW at 9 "
         "Mph, Visibility is 10.0 miles"},
        {".weather 99999", "Invalid zipcode"},
        {".definition zephyr", "zephyr - a gentle breeze from the west"},
        {".definition qqq", "Definition not found"},
        {".antonyms happy", "[Antonyms for happy] - sad, unhappy, miserable, gloomy"},
        {".synonyms qqq", "Synonyms not found"},
    };
    for (const Case& c : cases) {
        h.Say("Bob", c.line);
        // Replies also empties the list, so each case sees only its own answer.
        EXPECT_EQ(h.Replies(), test_support::Lines{c.reply}) << c.line;
    }
    // Lookups that find nothing are ordinary answers and must leave no line in the log.
    EXPECT_EQ(h.log, test_support::Lines{});
}

TEST_F(SampleSite, AnAddressOfNoSiteIsNotFound) {
    // Calls the answering function directly, without the server. The second request uses a
    // horoscope path but fills in nothing besides it, and is refused as well.
    EXPECT_EQ(AnswerFromSamplePages({"/other", "/other", {}, {}}).status, 404);
    EXPECT_EQ(AnswerFromSamplePages({"/us/astrology/today/dailyhoroscope.html",
                                     "/us/astrology/today/dailyhoroscope.html",
                                     {},
                                     {}})
                  .status,
              404);
}

}  // namespace
}  // namespace infobot
