/*
 * Drives the bot's chat lookups for weather, definitions, names and thesaurus words end to end,
 * against canned HTTP answers, and checks three things for a case: the replies sent to the room,
 * the warnings logged and, in some tests, the requests received. A case goes through Ask, which
 * installs the answers, speaks a chat line and gathers the log; Check then compares. Tests under
 * the JsonSources name work without the loopback server, calling the text helpers directly or
 * handing one body to several sources through an in-memory fetcher. The recurring distinction is
 * between "not found", which gets a reply, and a failed service, which is logged.
 */
#include "web/json_sources.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "chat/handlers.h"
#include "sample_site/page_server.h"
#include "support/harness.h"
#include "support/largest_allocation.h"
#include "web/get_page.h"
#include "web/live_samples.h"

namespace infobot {
namespace {

using namespace std::chrono_literals;
using test_support::Harness;
using test_support::Lines;

// What the services answer, by path; anything else is a 404 with an empty object.
using Answers = std::map<std::string, PageResponse>;

// The status is separate from the body because the lookups treat them differently: the same "{}"
// means an unknown word with 404 but a failed service with 500.
PageResponse Json(std::string body, int status = 200) {
    return {status, std::move(body), "application/json"};
}

// Five mebibytes, 5,242,880 bytes, against the fixture's fetch limit of four, 4,194,304, so the
// answer is refused for its size. Its blanks are never judged as JSON, which is why the cases
// expect "larger than" and not "not well-formed JSON".
const std::string kHuge(std::size_t{5} << 20, ' ');

// The whole bot, its live sources all served by one loopback server.
class LiveSources : public ::testing::Test {
protected:
    // The initializers depend on the order in which the members are declared: the server's handler
    // uses the mutex, answers and request list, and the harness is given a pointer to the fetcher.
    // Reordering the declarations would let one of them use a member not yet constructed.
    LiveSources()
        : server_([this](const PageRequest& request) { return Answer(request); }),
          web_(FetchLimits{5'000ms, 5s, std::size_t{4} << 20, 5'000ms}),
          h(WithFetcher(web_)) {
        // These sources share one address, so the request path alone decides which service is
        // being played. A source added to these tests needs its URL key here too, or its lookups
        // would leave the loopback server.
        for (const char* key : {"zip_geocoder_url", "forecast_url", "dictionaryapi_url",
                                "wiktionary_url", "datamuse_url"}) {
            h.settings().Set(key, "http://" + server_.host());
        }
        h.AddMember("Bobby", "Bob,");
    }

    // Static because it runs while the fixture is still being constructed. The options keep only
    // the address of the fetcher, which therefore has to outlive the harness made from them.
    static test_support::HarnessOptions WithFetcher(PageFetcher& fetcher) {
        test_support::HarnessOptions options;
        options.fetcher = &fetcher;
        return options;
    }

    // Says line with the services answering answers; returns the replies. The log's
    // warnings are in warnings.
    Lines Ask(const std::string& line, Answers answers) {
        {
            // The lock ends with this block, before the line is spoken. Answer takes the same
            // mutex to serve the requests that the line causes, so holding it across Say would
            // leave the lookup waiting for an answer that cannot come.
            const std::lock_guard lock(mutex_);
            answers_ = std::move(answers);
            requests_.clear();
        }
        // Without this, a warning from an earlier case would be collected again and fail a later
        // case that expects none.
        h.log.clear();
        h.Say("Bob", line);
        warnings.clear();
        for (const std::string& entry : h.log) {
            if (entry.starts_with("warning: ")) warnings += entry + "\n";
        }
        return h.Replies();
    }

    // Returns a copy made under the lock, so a test can index it freely while the server remains
    // able to record requests. It covers the latest Ask only, since Ask empties the list first.
    std::vector<PageRequest> Requests() {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

    std::string warnings;

private:
    // Records the request before looking for an answer, so requests that end in the default 404
    // are also seen by Requests. The match is on the path alone; query parameters do not affect
    // the answer and have to be checked through the recorded request.
    PageResponse Answer(const PageRequest& request) {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
        const auto it = answers_.find(request.path);
        return it == answers_.end() ? Json("{}", 404) : it->second;
    }

    // Guards answers_ and requests_, which are shared between the test body and the server's
    // handler. All three are declared before server_, so they are still alive while it is being
    // destroyed.
    std::mutex mutex_;
    Answers answers_;
    std::vector<PageRequest> requests_;
    PageServer server_;
    CurlFetcher web_;

protected:
    // Declared last so that it is destroyed first, while the fetcher it points to still exists. It
    // is protected, not private, because tests change its settings before asking.
    Harness h;
};

struct Case {
    const char* name;
    std::string line;
    Answers answers;
    Lines replies;
    // An empty text is a demand, not a missing check: the case then fails if anything at all was
    // logged as a warning.
    const char* warning;  // a part of the log's warnings; empty for none
};

// The replies must match exactly, in number and order, so an empty list asserts silence. The
// warning is matched by a fragment because the full text can hold the server's port, which differs
// between runs.
void Check(const std::string& warnings, const Case& c, const Lines& replies) {
    EXPECT_EQ(replies, c.replies) << c.name;
    if (std::string(c.warning).empty()) {
        EXPECT_EQ(warnings, "") << c.name;
    } else {
        EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.name << ": " << warnings;
    }
}

// The lookup takes two steps: the zip code gives coordinates, and these give the forecast. A
// geocoder 404 or an empty place list blames the zip code; errors, malformed bodies and missing
// coordinates blame the service and log why. In the "found" case 72.3 shows as 72, 69.8 as 70, 312
// degrees as NW and 16100 metres as 10.0 miles.
TEST_F(LiveSources, Weather) {
    const std::string zip = "/us/10001";
    const std::string now = "/v1/forecast";
    const std::string did_not_answer = "Bob, the weather service did not answer.";
    // The units come from the answer, not from what was asked for: 16.1 km/h shows as 10 Mph and
    // 2640 feet as 0.5 miles. Without a wind direction the "From" part is left out, and a wind of
    // 0.2 reads Calm. A missing or mistyped value, such as a visibility of "far" or the unlisted
    // weather code 1234, leaves a blank and does not fail the lookup.
    const Case cases[] = {
        {"found",
         ".weather 10001",
         {{zip, Json(test_support::kZippopotamFound)}, {now, Json(test_support::kOpenMeteoFound)}},
         {"New York City, NY - Partly cloudy, 72\u00BA Feels like 70\u00BA, wind is blowing "
          "From NW at 9 Mph, Visibility is 10.0 miles"},
         ""},
        {"unknown zip code", ".weather 99999", {}, {"Invalid zipcode"}, ""},
        {"a percent sign, after the fetch",
         ".weather 10001%",
         {{"/us/10001%", Json(test_support::kZippopotamFound)},
          {now, Json(test_support::kOpenMeteoFound)}},
         {"Invalid zipcode"},
         ""},
        {"no places",
         ".weather 10001",
         {{zip, Json(R"({"places": []})")}},
         {"Invalid zipcode"},
         ""},
        {"missing values show a blank",
         ".weather 10001",
         {{zip, Json(R"({"places": [{"latitude": "40.7", "longitude": -74}]})")},
          {now, Json(R"({"current": {"temperature_2m": -3.6, "weather_code": 1234,
                         "wind_speed_10m": 0.2, "visibility": "far"}})")}},
         {" ,  -  , -4\u00BA Feels like  \u00BA, wind is blowing Calm, Visibility is  "},
         ""},
        {"other units",
         ".weather 10001",
         {{zip, Json(test_support::kZippopotamFound)},
          {now, Json(R"({"current_units": {"wind_speed_10m": "km/h", "visibility": "ft"},
                         "current": {"temperature_2m": 50, "apparent_temperature": 48,
                                     "weather_code": 95, "wind_speed_10m": 16.1,
                                     "visibility": 2640}})")}},
         {"New York City, NY - Thunderstorm, 50\u00BA Feels like 48\u00BA, wind is blowing "
          "10 Mph, Visibility is 0.5 miles"},
         ""},
        {"no coordinates",
         ".weather 10001",
         {{zip, Json(R"({"places": [{"place name": "Nowhere", "latitude": "north"}]})")}},
         {did_not_answer},
         "no coordinates"},
        {"forecast malformed",
         ".weather 10001",
         {{zip, Json(test_support::kZippopotamFound)}, {now, Json(R"({"current": {"temp)")}},
         {did_not_answer},
         "weather: 127.0.0.1:"},
        {"forecast without current conditions",
         ".weather 10001",
         {{zip, Json(test_support::kZippopotamFound)}, {now, Json(R"([1, 2, 3])")}},
         {did_not_answer},
         "no current conditions"},
        {"geocoder error status",
         ".weather 10001",
         {{zip, Json(R"({"error": "busy"})", 503)}},
         {did_not_answer},
         "HTTP status 503"},
        {"forecast error status",
         ".weather 10001",
         {{zip, Json(test_support::kZippopotamFound)},
          {now, Json(R"({"error": true, "reason": "bad"})", 400)}},
         {did_not_answer},
         "HTTP status 400"},
        {"huge answer",
         ".weather 10001",
         {{zip, Json(test_support::kZippopotamFound)}, {now, Json(kHuge)}},
         {did_not_answer},
         "larger than"},
        {"html instead of json",
         ".weather 10001",
         {{zip, {200, "<html><title>Down</title></html>", "text/html"}}},
         {did_not_answer},
         "not well-formed JSON"},
    };
    for (const Case& c : cases) {
        const Lines replies = Ask(c.line, c.answers);
        Check(warnings, c, replies);
    }
}

TEST_F(LiveSources, WeatherAsksForFahrenheitAndMilesAtThePlace) {
    Ask(".weather 10001", {{"/us/10001", Json(test_support::kZippopotamFound)},
                           {"/v1/forecast", Json(test_support::kOpenMeteoFound)}});
    const auto requests = Requests();
    // Stops the test here on a wrong count, since the checks below index both entries. The
    // geocoder's request comes first and the forecast's second, because the second needs the
    // coordinates from the first.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].params.at("latitude"), "40.7484");
    EXPECT_EQ(requests[1].params.at("longitude"), "-73.9967");
    EXPECT_EQ(requests[1].params.at("temperature_unit"), "fahrenheit");
    EXPECT_EQ(requests[1].params.at("wind_speed_unit"), "mph");
    // The services are asked with the bot's name, unlike the page formats.
    EXPECT_EQ(requests[0].headers.at("user-agent"), "infobot/1.0 (chat-room info bot)");
}

// The second dictionary is asked when the first answers 404 or has no senses, and not when the
// first fails: a 500, a malformed body or an oversized one ends the lookup in silence. For the
// second, a 404 or an empty sense gives "Definition not found", while 403, 429 and 503 give no
// reply, so that an outage is not reported as a missing word.
TEST_F(LiveSources, Definition) {
    const std::string first = "/api/v2/entries/en/";
    const std::string second = "/api/rest_v1/page/definition/";
    // Far longer than the 400 characters that the reply keeps, and free of blanks and periods, so
    // neither a sentence's end nor a word's end can shorten it first.
    const std::string long_text(5000, 'x');
    // The two dictionaries differ in their text. The first one's definition is plain, so "<b>" in
    // it is escaped to "&lt;b&gt;"; the second one's is HTML, whose tags are removed. The word
    // links to a page only if a source URL is usable: "javascript:void" and an address with a
    // blank in it are both passed over, leaving the bare word.
    const Case cases[] = {
        {"first dictionary, as typed, first sentence",
         ".definition Apple",
         {{first + "Apple", Json(test_support::kDictionaryApiFound)}},
         {"<a href=https://en.wiktionary.org/wiki/apple>Apple</a> - A common, round fruit "
          "produced by the tree Malus domestica."},
         ""},
        {"second dictionary when the first does not know the word",
         ".definition zephyr",
         {{first + "zephyr", Json(test_support::kDictionaryApiNotFound, 404)},
          {second + "zephyr", Json(test_support::kWiktionaryFound)}},
         {"zephyr - A west wind; a gentle & pleasant breeze"},
         ""},
        {"a decimal is no sentence's end",
         ".definition mile",
         {{first + "mile", Json(test_support::kDictionaryApiMile)}},
         {"<a href=https://en.wiktionary.org/wiki/mile>mile</a> - The international mile: a "
          "unit of length precisely equal to 1.609344 kilometers established by treaty among "
          "Anglophone nations in 1959, divided into 5,280 international feet."},
         ""},
        {"nor are initials",
         ".definition color",
         {{first + "color", Json(test_support::kDictionaryApiColor)}},
         {"<a href=https://en.wiktionary.org/wiki/color>color</a> - (U.S.) The spectral "
          "composition of visible light."},
         ""},
        {"neither knows it", ".definition qqq", {}, {"Definition not found"}, ""},
        {"first without senses, second malformed: nothing",
         ".definition odd",
         {{first + "odd", Json(R"([{"word": "odd", "meanings": [{"definitions": []}]}])")},
          {second + "odd", Json("{\"en\": [")}},
         {},
         "not well-formed JSON"},
        {"sense labels, glosses and entities read as text",
         ".definition elegy",
         {{second + "elegy", Json(test_support::kWiktionaryLabels)}},
         {"elegy - (literature) A type of poetry \u2014 a mournful poem, from bred "
          "(\u201cbread\u201d), 1500\u20131600\u2026"},
         ""},
        {"second without senses",
         ".definition odd",
         {{second + "odd", Json(R"({"en": [{"definitions": [{"definition": " <br> "}]}]})")}},
         {"Definition not found"},
         ""},
        // Wikimedia blocks a User-Agent it does not like, limits the rate, and is sometimes
        // down: none of these says that the word does not exist.
        {"second blocks the bot: nothing",
         ".definition zephyr",
         {{second + "zephyr",
           Json(R"({"type": "https://mediawiki.org/wiki/HyperSwitch/errors/forbidden"})", 403)}},
         {},
         "HTTP status 403"},
        {"second too busy: nothing",
         ".definition zephyr",
         {{second + "zephyr", Json("{}", 429)}},
         {},
         "HTTP status 429"},
        {"second down: nothing",
         ".definition zephyr",
         {{second + "zephyr", Json("{}", 503)}},
         {},
         "HTTP status 503"},
        {"no page named: the word without a link",
         ".definition apple",
         {{first + "apple",
           Json(R"([{"meanings": [{"definitions": [{"definition": "A <b>fruit</b>"}]}],
                     "sourceUrls": ["javascript:void", "https://x.test/a b"]}])")}},
         {"apple - A &lt;b&gt;fruit&lt;/b&gt;"},
         ""},
        {"a long definition is cut",
         ".definition apple",
         {{first + "apple",
           Json(R"([{"meanings": [{"definitions": [{"definition": ")" + long_text + R"("}]}]}])")}},
         // (sent wrapped, as every reply over 232 characters is)
         {"<font color=#fefcfe><i <font color=#0000ff>apple - " + long_text.substr(0, 400) +
          "<font color=#fefcfe> > ."},
         ""},
        {"first dictionary malformed: nothing",
         ".definition apple",
         {{first + "apple", Json("[{")}},
         {},
         "definition: 127.0.0.1:"},
        {"first dictionary error status: nothing",
         ".definition apple",
         {{first + "apple", Json("{}", 500)}},
         {},
         "HTTP status 500"},
        {"first dictionary huge: nothing",
         ".definition apple",
         {{first + "apple", Json(kHuge)}},
         {},
         "larger than"},
    };
    for (const Case& c : cases) {
        const Lines replies = Ask(c.line, c.answers);
        Check(warnings, c, replies);
    }
}

TEST_F(LiveSources, ASecondDictionaryThatCannotBeReachedSendsNothing) {
    int port = 0;
    {
        // Serves only to obtain a port that was just in use. Its number has to be read before the
        // block ends, because the server is destroyed there and the port closes with it.
        const PageServer gone([](const PageRequest&) { return Json("{}"); });
        port = gone.port();
    }
    // The connection is refused: nothing listens there any more.
    h.settings().Set("wiktionary_url", "http://127.0.0.1:" + std::to_string(port));
    // The empty answers make the first dictionary reply 404, which is what sends the lookup on to
    // the closed port. A refused connection counts as a failure, not as an unknown word.
    EXPECT_EQ(Ask(".definition zephyr", {}), Lines{});
    EXPECT_NE(warnings.find("definition: 127.0.0.1:"), std::string::npos) << warnings;
}

// The setting is changed after the harness is built and still reaches the next request. The 404
// that the lookup receives does not matter here, since the header is recorded before any answer is
// chosen.
TEST_F(LiveSources, TheUserAgentCarriesTheOperatorsContact) {
    h.settings().Set("live_contact", "ops@example.org");
    Ask(".synonyms happy", {});
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.at("user-agent"),
              "infobot/1.0 (chat-room info bot; ops@example.org)");
}

// The contact is trimmed, then placed inside a closing parenthesis if the agent ends with one, or
// else appended in parentheses of its own. A blank contact leaves the agent unchanged.
TEST(JsonSources, UserAgentWithContact) {
    EXPECT_EQ(LiveUserAgent("infobot/1.0 (chat-room info bot)", " https://example.org/room "),
              "infobot/1.0 (chat-room info bot; https://example.org/room)");
    EXPECT_EQ(LiveUserAgent("infobot/1.0", "ops@example.org"), "infobot/1.0 (ops@example.org)");
    EXPECT_EQ(LiveUserAgent("infobot/1.0 (x)", "  "), "infobot/1.0 (x)");
    // The host is compared without regard to case, port or trailing slash, and a domain matches
    // only as the host's end after a dot. That is why "notwiktionary.org" and
    // "wiktionary.org.example.com" are both turned down.
    EXPECT_TRUE(IsWikimediaSite("https://en.wiktionary.org"));
    EXPECT_TRUE(IsWikimediaSite("https://EN.Wiktionary.org:443/"));
    EXPECT_TRUE(IsWikimediaSite("https://api.wikimedia.org"));
    EXPECT_FALSE(IsWikimediaSite("https://wiktionary.org.example.com"));
    EXPECT_FALSE(IsWikimediaSite("https://notwiktionary.org"));
    EXPECT_FALSE(IsWikimediaSite("http://127.0.0.1:8080"));
}

// The warning depends on whether a Wikimedia site would really be asked. Switching the second
// dictionary to "page" silences it, but choosing Wiktionary for names brings it back.
TEST(JsonSources, AWikimediaSourceWithoutAContactIsWarnedOf) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> set;
        bool warned;
    } cases[] = {
        {"the defaults", {}, true},
        {"a contact", {{"live_contact", "ops@example.org"}}, false},
        {"the second dictionary elsewhere", {{"wiktionary_url", "http://127.0.0.1:8080"}}, false},
        {"the page format", {{"dictionary2_source", "page"}}, false},
        {"names from Wiktionary",
         {{"dictionary2_source", "page"}, {"names_source", "wiktionary"}},
         true},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so that a case lists only its departures from the defaults and
        // inherits nothing from the one before.
        Settings settings;
        for (const auto& [key, value] : c.set) settings.Set(key, value);
        const auto warnings = LookupWarnings(settings);
        ASSERT_LE(warnings.size(), 1u) << c.name;
        EXPECT_EQ(warnings.size() == 1, c.warned) << c.name;
        if (c.warned) {
            EXPECT_NE(warnings[0].find("live_contact"), std::string::npos) << c.name;
        }
    }
}

// Entry titles are case-sensitive, so the lookup capitalizes the name for its request while the
// reply keeps the spelling typed: "emily" asks for ".../Emily" and is answered as "emily". In that
// sample the first sense is a surname, so the lookup has to read on to the sense that speaks of a
// given name.
TEST_F(LiveSources, NameFromWiktionary) {
    h.settings().Set("names_source", "wiktionary");
    const std::string entry = "/api/rest_v1/page/definition/";
    // The text is pasted into the JSON unescaped, so a straight quote or a backslash in it would
    // break the body. The curly quotes used below are ordinary characters to JSON.
    const auto sense = [](const std::string& text) {
        return Json(R"({"en": [{"partOfSpeech": "Proper noun", "definitions": [{"definition": ")" +
                    text + R"("}]}]})");
    };
    const Case cases[] = {
        {"gender and origin, the meaning blank",
         ".name emily",
         {{entry + "Emily", Json(test_support::kWiktionaryGivenName)}},
         {"emily - [<b>Gender: </b>Female] [<b>Meaning: </b>] [<b>Origin: </b>Latin]"},
         ""},
        {"a meaning in quotes, the origin's article dropped",
         ".name John",
         {{entry + "John",
           sense("A male given name from the Hebrew, meaning \u201cGod is gracious\u201d.")}},
         {"John - [<b>Gender: </b>Male] [<b>Meaning: </b>God is gracious] [<b>Origin: </b>"
          "Hebrew]"},
         ""},
        {"of ... origin, either gender",
         ".name Alex",
         {{entry + "Alex", sense("A male or female given name of Greek origin.")}},
         {"Alex - [<b>Gender: </b>Unisex] [<b>Meaning: </b>] [<b>Origin: </b>Greek]"},
         ""},
        {"a given name the text tells nothing of",
         ".name Zed",
         {{entry + "Zed", sense("A given name.")}},
         {"Zed - [<b>Gender: </b>] [<b>Meaning: </b>] [<b>Origin: </b>]"},
         ""},
        {"a word that is no given name",
         ".name table",
         {{entry + "Table", Json(test_support::kWiktionaryFound)}},
         {"Name not found."},
         ""},
        {"no entry", ".name Qqq", {}, {"Name not found."}, ""},
        {"down: nothing",
         ".name Emily",
         {{entry + "Emily", Json("{}", 503)}},
         {},
         "HTTP status 503"},
    };
    for (const Case& c : cases) {
        const Lines replies = Ask(c.line, c.answers);
        Check(warnings, c, replies);
    }
}

TEST_F(LiveSources, Thesaurus) {
    std::string many = "[";
    for (int i = 0; i < 1000; ++i)
        many +=
            (i ? "," : "") + std::string(R"({"word":"w)") + std::to_string(i) + R"(","score":1})";
    many += "]";
    // The expected reply holds w0 to w19, the first twenty of the thousand words above in the
    // order the service gave them.
    std::string twenty = "[Synonyms for big] - w0";
    for (int i = 1; i < 20; ++i) twenty += ", w" + std::to_string(i);
    // About 200,000 bytes, well under the fetch limit, and with its brackets balanced. Neither
    // size nor malformed text can explain the refusal, which leaves the depth.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const Case cases[] = {
        {"synonyms",
         ".synonyms happy",
         {{"/words", Json(test_support::kDatamuseSynonyms)}},
         {"[Synonyms for happy] - glad, felicitous, well-chosen"},
         ""},
        {"antonyms",
         ".antonyms Happy",
         {{"/words", Json(test_support::kDatamuseAntonyms)}},
         {"[Antonyms for Happy] - unhappy"},
         ""},
        {"none known", ".synonyms qqq", {{"/words", Json("[]")}}, {"Synonyms not found"}, ""},
        {"entries without words",
         ".antonyms qqq",
         {{"/words", Json(R"([{"score": 3}, {"word": 7}, "x", {"word": "  "}])")}},
         {"Antonyms not found"},
         ""},
        {"many words: the first twenty", ".synonyms big", {{"/words", Json(many)}}, {twenty}, ""},
        {"deeply nested: nothing",
         ".synonyms deep",
         {{"/words", Json(deep)}},
         {},
         "nested deeper than"},
        {"not a list: nothing",
         ".synonyms happy",
         {{"/words", Json(R"({"word": "glad"})")}},
         {},
         "not a list of words"},
        {"malformed: nothing",
         ".synonyms happy",
         {{"/words", Json("[{\"word\":")}},
         {},
         "not well-formed JSON"},
        {"down: nothing", ".synonyms happy", {{"/words", Json("", 502)}}, {}, "HTTP status 502"},
    };
    for (const Case& c : cases) {
        const Lines replies = Ask(c.line, c.answers);
        Check(warnings, c, replies);
    }
    // Ask forgets the requests of the cases above, so exactly one remains: the one whose parameter
    // name tells antonyms from synonyms.
    Ask(".antonyms happy", {});
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].params.at("rel_ant"), "happy");
}

TEST_F(LiveSources, AnUnknownSourceIsLoggedAndAnswersAsNoPage) {
    h.settings().Set("thesaurus_source", "thesaurus.com");
    EXPECT_EQ(Ask(".synonyms happy", {}), Lines{});
    EXPECT_NE(warnings.find("thesaurus_source: no source is called \"thesaurus.com\""),
              std::string::npos)
        << warnings;
    // The source's name is rejected before anything is fetched, so a mistyped setting costs no
    // request.
    EXPECT_TRUE(Requests().empty());
}

// Answers every address with the same body, as a service would.
class OneAnswer final : public PageFetcher {
public:
    explicit OneAnswer(std::string body) : body_(std::move(body)) {}
    std::string GetPage(const std::string& /*url*/) override { return body_; }
    // Ignores the options, so a size limit carried in them is not applied here, and an oversized
    // body reaches the parser whole. Status 200 keeps the sources from stopping at an error status
    // before they parse.
    FetchResult Fetch(const std::string& /*url*/, const FetchOptions& /*options*/) override {
        FetchResult result;
        result.body = body_;
        result.status = 200;
        return result;
    }

private:
    std::string body_;
};

// Runs each JSON source on body; returns the log.
std::string AskEverySource(const std::string& body, std::vector<Outcome>& outcomes) {
    OneAnswer service(body);
    std::string log;
    // One budget of 20 seconds covers all four lookups together. The callback appends to the local
    // log, which has to outlive the fetcher.
    BudgetedFetcher fetcher(
        service, 20s,
        [&](std::string_view line) {
            log += line;
            log += '\n';
        },
        "lookup");
    // Nothing connects to this address, since the in-memory fetcher answers without looking at the
    // URL.
    const LiveSite site{"http://127.0.0.1:1", "test"};
    LiveWeather weather;
    std::string answer;
    outcomes.push_back(LiveWeatherLookup(fetcher, site, site, "10001", weather));
    outcomes.push_back(DictionaryApiDefinition(fetcher, site, "word", answer));
    outcomes.push_back(DatamuseThesaurus(fetcher, site, "word", false, answer));
    outcomes.push_back(WiktionaryDefinition(fetcher, site, "word", answer));
    return log;
}

// Two separate limits are exercised. A depth of 100 is refused even when the brackets are
// balanced, so it is the nesting that is caught and not the syntax. The million small arrays are
// only two levels deep, so there the number of values has to be what stops the parser.
TEST(JsonSources, AHostileAnswerIsRefusedWithinABoundOfItsSize) {
    // Four megabytes of unclosed brackets made the parser build four million nested
    // arrays, some 300 MB.
    const struct {
        const char* name;
        std::string body;
        const char* problem;
    } cases[] = {
        {"unclosed brackets", std::string(4'000'000, '['), "nested deeper than"},
        {"closed brackets", std::string(100, '[') + std::string(100, ']'), "nested deeper than"},
        {"objects in objects",
         [] {
             std::string deep;
             for (int i = 0; i < 200'000; ++i) deep += "{\"a\":";
             return deep;
         }(),
         "nested deeper than"},
        {"a million small values",
         [] {
             std::string many = "[";
             for (int i = 0; i < 1'000'000; ++i) many += "[],";
             return many + "0]";
         }(),
         "more than"},
    };
    for (const auto& c : cases) {
        std::vector<Outcome> outcomes;
        std::string log;
        {
            // The measured span is this block, so the call has to happen inside it and the peak be
            // read before it ends. The log and outcomes are declared outside because the checks
            // afterwards need them.
            const test_support::LargestAllocation memory;
            log = AskEverySource(c.body, outcomes);
            // Where the peak cannot be counted the memory bound is skipped, while the outcomes and
            // log are still checked. For the four million brackets the bound is 33,048,576 bytes;
            // the added mebibyte leaves room for fixed costs when the body is tiny, as with the
            // 200 bytes of closed brackets.
            if (test_support::LargestAllocation::CountsPeak()) {
                // The body itself, a few copies of it, and no more.
                EXPECT_LT(memory.peak_bytes(), 8 * c.body.size() + (std::size_t{1} << 20))
                    << c.name;
            }
        }
        // All four sources must report a failure. An answer of "not found" from any of them would
        // be a false statement to the room.
        EXPECT_EQ(outcomes, (std::vector<Outcome>(4, Outcome::kFailed))) << c.name;
        EXPECT_NE(log.find(c.problem), std::string::npos) << c.name << ": " << log;
    }
}

// Guards against limits set too tight for ordinary answers. Each sample goes to all four sources,
// three of which do not expect its shape, so the outcomes are not checked, only that neither limit
// was reported.
TEST(JsonSources, RealAnswersAreWithinTheLimits) {
    for (const char* body : {test_support::kZippopotamFound, test_support::kOpenMeteoFound,
                             test_support::kDictionaryApiFound, test_support::kWiktionaryFound,
                             test_support::kDatamuseSynonyms}) {
        std::vector<Outcome> outcomes;
        const std::string log = AskEverySource(body, outcomes);
        EXPECT_EQ(log.find("nested deeper"), std::string::npos) << log;
        EXPECT_EQ(log.find("more than"), std::string::npos) << log;
    }
}

// A blank after a period is not enough to end a sentence: initials such as "J. R." and
// abbreviations such as "St." and "vs." are passed over. A digit before the period does not
// prevent an end, so "a number 3. Next." stops after the 3, while "3.5" has no blank and runs on.
// Text without such a period is returned whole.
TEST(JsonSources, TheFirstSentenceEndsAtAPeriodBeforeABlankOrTheEnd) {
    const struct {
        const char* text;
        const char* sentence;
    } cases[] = {
        {"A fruit. It is red.", "A fruit."},
        {"A fruit", "A fruit"},
        {"A fruit.", "A fruit."},
        {"equal to 1.609344 kilometers. More.", "equal to 1.609344 kilometers."},
        {"(U.S.) The spectral composition of light. More.",
         "(U.S.) The spectral composition of light."},
        {"A fruit, e.g. an apple. More.", "A fruit, e.g. an apple."},
        {"Fruit, i.e. apples, pears, etc. and more. Next.",
         "Fruit, i.e. apples, pears, etc. and more."},
        {"A church, St. Paul's. More.", "A church, St. Paul's."},
        {"Named after J. R. Smith. More.", "Named after J. R. Smith."},
        {"In 3.5 vs. 4.0 terms. More.", "In 3.5 vs. 4.0 terms."},
        {"Ends with a number 3. Next.", "Ends with a number 3."},
        {"...", "..."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstSentence(c.text), c.sentence) << c.text;
}

TEST(JsonSources, CompassWeatherCodesAndPlainText) {
    // Sixteen points of 22.5 degrees each, centred on their direction, so north reaches to 11.25:
    // 11.2 is still N and 11.3 is NNE. The circle wraps both ways, making 359 N and -90 the same
    // as 270, W.
    EXPECT_EQ(CompassPoint(0), "N");
    EXPECT_EQ(CompassPoint(11.2), "N");
    EXPECT_EQ(CompassPoint(11.3), "NNE");
    EXPECT_EQ(CompassPoint(359), "N");
    EXPECT_EQ(CompassPoint(-90), "W");
    EXPECT_EQ(CompassPoint(225), "SW");
    EXPECT_EQ(WeatherCodeText(0), "Clear sky");
    EXPECT_EQ(WeatherCodeText(99), "Thunderstorm with heavy hail");
    // A code without a text gives an empty string, which the weather reply shows as a blank.
    EXPECT_EQ(WeatherCodeText(4), "");
    EXPECT_EQ(PlainText("A <i>cold</i>\n north&nbsp;wind <span>.</span>"), "A cold north wind.");
    // Tags are removed before entities are decoded, so an escaped "<b>" survives as text and is
    // not taken for markup. An entity that is not known stays as written.
    EXPECT_EQ(PlainText("<a href=\"x\">a &lt;b&gt; &amp;c &unknown;"), "a <b> &c &unknown;");
    // Blanks just inside brackets and curly quotes are dropped, since markup often puts each in an
    // element of its own. Numeric entities are decoded only for usable characters: 0, 1, values
    // past 0x10FFFF and the surrogate 55296 (0xD800) stay as written, as does an unfinished "&#"
    // at the end.
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"( <a>literature</a> ) A poem", "(literature) A poem"},
        {"<i>bred</i> (<span>\u201c</span> bread <span>\u201d</span>)", "bred (\u201cbread\u201d)"},
        {"[ <b>1</b> ] and \u2018 x \u2019", "[1] and \u2018x\u2019"},
        {"a&mdash;b&ndash;c&hellip; d&#160;e &#xA0;f", "a\u2014b\u2013c\u2026 d e f"},
        {"&#8212; &#x2014; &#60;b&#62; &#0; &#1; &#x110000; &#55296; &#",
         "\u2014 \u2014 <b> &#0; "
         "&#1; &#x110000; &#55296; &#"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlainText(c.html), c.text) << c.html;
}

}  // namespace
}  // namespace infobot
