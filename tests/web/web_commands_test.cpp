/*
 * Runs the web commands through the whole bot: a chat line goes in by Say, and the replies and
 * requested addresses are compared. The search commands only build a link from the typed text,
 * while the lookups fetch a page from the harness and cut it. The two groups differ in whom they
 * answer. Search links reply once for each member row of the sender, nothing to strangers, and
 * check their switch first; lookups check membership first and then the switch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;

// A bot whose web hosts are short test names, with the member Bobby (screen name Bob).
class WebCommands : public ::testing::Test {
protected:
    // The test hosts make up the addresses expected below, so a changed name here must be changed
    // in the tables too. The sources are set to "page" because these tests answer from stored
    // pages.
    WebCommands() {
        for (const auto& [key, host] : std::vector<std::pair<std::string, std::string>>{
                 {"google_host", "g.test"},
                 {"yahoo_host", "y.test"},
                 {"altavista_host", "av.test"},
                 {"ebay_host", "e.test"},
                 {"ebay_listing_host", "l.test"},
                 {"askjeeves_host", "aj.test"},
                 {"weather_host", "wx.test"},
                 {"dictionary_host", "d1.test"},
                 {"dictionary2_host", "d2.test"},
                 {"thesaurus_host", "th.test"},
                 {"horoscope_host", "as.test"},
                 {"names_host", "n.test"},
             }) {
            h.settings().Set(key, host);
        }
        for (const char* key :
             {"weather_source", "dictionary_source", "dictionary2_source", "thesaurus_source"}) {
            h.settings().Set(key, "page");
        }
        // The first name is the handle used in search replies. The second is a list of screen
        // names, each ended by a comma.
        h.AddMember("Bobby", "Bob,");
    }

    Lines Say(const std::string& name, const std::string& line) {
        h.Say(name, line);
        return h.Replies();
    }

    Harness h;
};

TEST_F(WebCommands, SearchLinksCarryTheArgumentAsTypedAndTheRowsHandle) {
    struct Case {
        const char* line;
        Lines expected;
    } const cases[] = {
        {".link http://x.test/a b", {"<a href=\"http://x.test/a b\">http://x.test/a b</a>"}},
        {".link  two", {"<a href=\" two\"> two</a>"}},
        {".GOOGLE Cheap Flights",
         {"<a href=\"http://g.test/search?hl=en&q=Cheap Flights\">Bobby, you were just "
          "googled.</a>"}},
        {".yahoo a&b#c\"d",
         {"<a href=\"http://y.test/bin/search?p=a&b#c\"d\">Bobby, here's what you wanted.</a>"}},
        {".altavista x",
         {"<a href=\"http://av.test/web/results?q=x\">Bobby, here's what you wanted.</a>"}},
        {".ebay lamp",
         {"<a href=\"http://e.test/search/search.dll?cgiurl=http%3A%2F%2Fl.test%2Fws%2F&krd=1&"
          "from=R8&MfcISAPICommand=GetResult&ht=1&SortProperty=MetaEndSort&query=lamp\">Bobby, "
          "here's what you wanted.</a>"}},
        {".askjeeves why",
         {"<a href=\"http://aj.test/web?q=why\">Bobby, here's what Jeeves has to say.</a>"}},
        {".google", {}},  // no blank: no command word
        {".google   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Say("Bob", c.line), c.expected) << c.line;
}

// A screen name must match a whole entry of the list in any case, so "bob," counts and "BigBob,"
// does not. Each matching row gets its own reply with its own handle, in the order the rows were
// added.
TEST_F(WebCommands, SearchLinksAnswerOncePerRowOfTheSender) {
    h.AddMember("Robert", "BigBob,");  // "Bob" only inside a longer name: not his row
    EXPECT_EQ(
        Say("Bob", ".askjeeves q"),
        (Lines{"<a href=\"http://aj.test/web?q=q\">Bobby, here's what Jeeves has to say.</a>"}));
    h.AddMember("Roberta", "Other,bob,");
    EXPECT_EQ(
        Say("Bob", ".askjeeves q"),
        (Lines{"<a href=\"http://aj.test/web?q=q\">Bobby, here's what Jeeves has to say.</a>",
               "<a href=\"http://aj.test/web?q=q\">Roberta, here's what Jeeves has to say.</a>"}));
    EXPECT_EQ(Say("Stranger", ".askjeeves q"), Lines{});
    EXPECT_EQ(Say("Stranger", ".link q"), Lines{});
}

// The switch is tested before the sender's rows, so a stranger, who otherwise gets no answer, is
// told about it as well.
TEST_F(WebCommands, SearchLinksDisabledAnswerEverybody) {
    h.state().SetCheck(8, false);
    h.state().SetCheck(20, false);
    struct Case {
        const char* line;
        const char* reply;
    } const cases[] = {
        {".link x", "Sorry but \".link\" has been disabled."},
        {".google x", "Sorry but \".google\" has been disabled."},
        {".yahoo x", "Sorry but \".yahoo\" has been disabled."},
        {".altavista x", "Sorry but \".altavista\" has been disabled."},
        {".ebay x", "Sorry but \".ebay\" has been disabled."},
        {".askjeeves x", "Sorry but \".askjeeves\" has been disabled."},
    };
    for (const Case& c : cases) {
        for (const char* sender : {"Bob", "Stranger"}) {
            EXPECT_EQ(Say(sender, c.line), Lines{c.reply}) << sender << " " << c.line;
        }
    }
}

// The tags differ in case from those in the WeatherMod tests, yet the same values must come out.
// The numbers in the other info cells must not reach the reply.
const char kWeatherPage[] =
    "<html>\n<head><title>Weather</title></head>\n<body>\n"
    "<td>Local Forecast for New York, NY (10001)</td>\n"
    "<b class=obsTempTextA>72&deg;F</b>\n"
    "<B CLASS=obsTextA>Partly Cloudy</B><br>\n"
    "<B CLASS=obsTextA>Feels Like<BR> 70&deg;F</B>\n"
    "<td class=obsInfo2>3</TD><td class=obsInfo2>55</TD><td class=obsInfo2>56%</TD>"
    "<td class=obsInfo2>10.0 miles</TD><td class=obsInfo2>30.02</TD>"
    "<td class=obsInfo2>From NW at 9&nbsp;mph</TD>\n</body>\n</html>";

const char kWeatherReply[] =
    "New York, NY - Partly Cloudy, 72\u00BA Feels like 70\u00BA, wind is blowing From NW at 9 Mph, "
    "Visibility is 10.0 miles";

// A percent sign is refused even where a page exists, as for 10001%, and also where none does, as
// for 5%, so that test comes before the one for a missing page. A second blank stays in the zip
// code and is requested as %20. The stranger's case expects no request at all.
TEST_F(WebCommands, Weather) {
    h.pages().pages["http://wx.test/weather/local/10001"] = kWeatherPage;
    h.pages().pages["http://wx.test/weather/local/%2010001"] = kWeatherPage;
    h.pages().pages["http://wx.test/weather/local/10001%25"] = kWeatherPage;
    h.pages().pages["http://wx.test/weather/local/99999"] =
        "<html>\n<head>\n<title>wxsample.com - Page Not Found</title>\n</head>\n</html>";
    struct Case {
        const char* sender;
        const char* line;
        Lines replies;
        std::vector<std::string> fetched;
    } const cases[] = {
        {"Bob", ".weather 10001", {kWeatherReply}, {"http://wx.test/weather/local/10001"}},
        {"bob", ".Weather 10001", {kWeatherReply}, {"http://wx.test/weather/local/10001"}},
        {"Bob", ".weather  10001", {kWeatherReply}, {"http://wx.test/weather/local/%2010001"}},
        {"Bob", ".weather 99999", {"Invalid zipcode"}, {"http://wx.test/weather/local/99999"}},
        // The "%" is tested on the zip code as typed, after the fetch.
        {"Bob", ".weather 10001%", {"Invalid zipcode"}, {"http://wx.test/weather/local/10001%25"}},
        {"Bob", ".weather 5%", {"Invalid zipcode"}, {"http://wx.test/weather/local/5%25"}},
        {"Bob",
         ".weather 12345",
         {"Bob, the weather service did not answer."},
         {"http://wx.test/weather/local/12345"}},
        {"Stranger", ".weather 10001", {"Stranger, register a handle first."}, {}},
    };
    for (const Case& c : cases) {
        // The list keeps growing otherwise, and each case compares it as a whole.
        h.pages().requested.clear();
        EXPECT_EQ(Say(c.sender, c.line), c.replies) << c.line;
        EXPECT_EQ(h.pages().requested, c.fetched) << c.line;
    }
}

// Bobby's and Roberta's rows both match the sender, but the weather is fetched and told once,
// where a search link would be sent twice.
TEST_F(WebCommands, WeatherAnswersTheFirstRowOnly) {
    h.AddMember("Robert", "BigBob,");  // not a row of Bob's
    h.AddMember("Roberta", "bob,");
    h.pages().pages["http://wx.test/weather/local/10001"] = kWeatherPage;
    EXPECT_EQ(Say("Bob", ".weather 10001"), Lines{kWeatherReply});
}

TEST_F(WebCommands, WeatherLetsWaitingEventsRunBeforeTheFetch) {
    h.pages().pages["http://wx.test/weather/local/10001"] = kWeatherPage;
    bool ran_before_fetch = false;
    // Bounds the reposting, so the test still ends if the page is never asked for.
    int turns = 100000;
    // Watches every pump until the page is asked for.
    std::function<void()> watch = [&] {
        // Busy with no request yet means that the bot has begun on the line but not reached the
        // fetch. Running at that moment proves that posted work gets its turn in between.
        if (h.bot().intake().busy() && h.pages().requested.empty()) ran_before_fetch = true;
        if (h.pages().requested.empty() && --turns > 0) h.desktop().Post(watch);
    };
    h.desktop().Post(watch);
    EXPECT_EQ(Say("Bob", ".weather 10001"), Lines{kWeatherReply});
    EXPECT_TRUE(ran_before_fetch);
    // A watch still posted must not outlive what it refers to.
    turns = 0;
    h.desktop().Pump();
}

TEST_F(WebCommands, LookupsAnswerFromTheirPages) {
    // A reference is needed here: with a copy, the pages would never reach the bot.
    auto& pages = h.pages().pages;
    pages["http://d1.test/query.php?SearchType=3&Keyword=Apple&goquery=Find+it%21&Language=ENG"] =
        "<img src='spacer.gif' width='1' height='1'></td></tr><tr valign='top'><td>"
        "<a href='e.php?w=apple'><b>apple</a></b></font></td><td v_align='top'>"
        "<font color='BLACK' face='Tahoma'>A fruit. Red or green.</font>";
    // One page serves both .synonyms and .antonyms; the command decides which row is cut.
    pages["http://th.test/search?q=happy"] =
        "<tr><td align=right valign=top><b>Synonyms:</b>&nbsp;&nbsp;</td><td>glad</td></tr>"
        "<tr><td align=right valign=top><b>Antonyms:</b>&nbsp;&nbsp;</td><td>sad</td></tr>";
    pages["http://as.test/us/astrology/today/leodailyhoroscope.html"] =
        "<font face=\"Arial\" size=\"-1\" color=black>Roar today.</font></TD></TR></table>";
    pages["http://n.test/V5/index.php?content=gosearch.php3&searchby=byname&searchterm=Emily"] =
        "<font face=verdana color=#FF00FF size=3>Female</font>"
        "Meaning:</TD><TD><B><font face=verdana size=3 color=blue>Rival</TD></TR>"
        "Origin:</TD><TD><B><font face=verdana size=3 color=blue>Latin</TD></TR>";
    // A lookup that finds no page leaves the bot silent, in contrast to .weather, which says that
    // the service did not answer. ".horoscope  leo" fails because the second blank becomes part of
    // the sign.
    struct Case {
        const char* line;
        Lines replies;
    } const cases[] = {
        {".definition Apple", {"<a href=http://d1.test/e.php?w=apple>Apple</a> - A fruit."}},
        {".synonyms happy", {"[Synonyms for happy] - glad"}},
        {".antonyms happy", {"[Antonyms for happy] - sad"}},
        {".horoscope Leo", {"Roar today."}},
        {".horoscope  leo", {"Invalid Sign"}},
        {".name Emily",
         {"Emily - [<b>Gender: </b>Female] [<b>Meaning: </b>Rival] [<b>Origin: </b>Latin]"}},
        // No page: nothing to say.
        {".definition qqq", {}},
        {".synonyms qqq", {}},
        {".horoscope aries", {}},
        {".name Qqq", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Say("Bob", c.line), c.replies) << c.line;
}

// The stranger gets the same answer with the switch on and off, which shows that membership is
// tested first. Bob then sees the switch.
TEST_F(WebCommands, LookupsAskForMembershipThenTheSwitch) {
    struct Case {
        const char* line;
        int check;
        const char* disabled;
    } const cases[] = {
        {".weather 10001", 12, "Sorry but \".weather\" has been disabled."},
        {".definition x", 13, "Sorry but \".definition\" has been disabled."},
        {".synonyms x", 14, "Sorry but \".synonyms\" has been disabled."},
        {".antonyms x", 14, "Sorry but \".antonyms\" has been disabled."},
        {".horoscope leo", 15, "Sorry but \".horoscope\" has been disabled."},
        {".name x", 21, "Sorry but \".name\" has been disabled."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Say("Stranger", c.line), Lines{"Stranger, register a handle first."}) << c.line;
        h.state().SetCheck(c.check, false);
        EXPECT_EQ(Say("Stranger", c.line), Lines{"Stranger, register a handle first."}) << c.line;
        EXPECT_EQ(Say("Bob", c.line), Lines{c.disabled}) << c.line;
        // Turned back on so that the next case starts from the same state; .synonyms and .antonyms
        // share switch 14.
        h.state().SetCheck(c.check, true);
    }
    // Covers all cases at once: neither refusal may come after a fetch.
    EXPECT_EQ(h.pages().requested, std::vector<std::string>{});
}

}  // namespace
}  // namespace infobot
