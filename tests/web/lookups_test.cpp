/*
 * Tests the page cuts and address building behind the dictionary, thesaurus, horoscope and name
 * lookups. A cut takes a whole page as a string and builds the reply from the text between
 * markers, so its tests are tables of small handmade pages. Lookups that fetch run against
 * FakePages, which maps addresses to pages and records what was asked for. Two outcomes are kept
 * apart throughout: std::nullopt when a page gives nothing to reply, and a fixed text such as
 * "Invalid Sign" that is itself the reply.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "bot/text.h"
#include "support/harness.h"
#include "web/dictionary.h"
#include "web/horoscope.h"
#include "web/names.h"
#include "web/page_cut.h"

namespace infobot {
namespace {

using Answer = std::optional<std::string>;

// Markup right before the entry's link. What follows it opens the reply, so a link put here shows
// up at the front of the expected text.
const std::string kLinkCell =
    "<img src='spacer.gif' width='1' height='1'></td></tr><tr valign='top'><td>";
const std::string kEntryCell =
    "</a></b></font></td><td v_align='top'><font color='BLACK' face='Tahoma'>";

// The link text on the page is "word", yet the replies show "Apple": the cut writes the word asked
// for in its place.
std::string DictionaryPage(const std::string& link, const std::string& entry) {
    return "<html><head><title>Dictionary</title></head><body><table><tr valign='top'><td>" +
           kLinkCell + link + "<b>word" + kEntryCell + entry + "</font></td></tr></table>";
}

TEST(Dictionary, FirstSourceCutsLinkAndFirstSentence) {
    const std::string padding(80, ' ');
    struct Case {
        const char* name;
        std::string page;
        Answer expected;
    } const cases[] = {
        {"link made absolute, first sentence",
         DictionaryPage("<a href='entry.php?w=apple'>", "A fruit. Grows on trees."),
         "<a href=http://dict.test/entry.php?w=apple>Apple</a> - A fruit."},
        {"markers and the link attribute in other case",
         "<html>" + padding +
             "<IMG SRC='spacer.gif' WIDTH='1' HEIGHT='1'></TD></TR><TR VALIGN='TOP'><TD>"
             "<A HREF='e.php'><b>x</A></B></FONT></TD><TD V_ALIGN='TOP'><FONT COLOR='BLACK' "
             "FACE='TAHOMA'>Upper. Case.",
         "<A href=http://dict.test/e.php>Apple</a> - Upper."},
        {"row breaks are taken out",
         DictionaryPage("<a href='e'>", "One<HR></td></tr><tr valign='top'><td>Two."),
         "<a href=http://dict.test/e>Apple</a> - OneTwo."},
        {"entry without a period", DictionaryPage("<a href='e'>", "No period here"),
         "<a href=http://dict.test/e>Apple</a> - "},
        {"empty page", "", std::nullopt},
        {"page ends before the cuts start", std::string(70, 'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CutDefinition(c.page, "Apple", "dict.test"), c.expected) << c.name;
    }
}

// The leading "[n.]: " and the period before the next link are dropped, leaving "a west wind". The
// link tag is needed as the end mark. Unlike the first source, failure here is a text and not
// std::nullopt.
TEST(Dictionary, SecondSourceCutsTheFirstSense) {
    const std::string marker = "1.</FONT></B></TD><TD CLASS=\"TEXT\"> [";
    struct Case {
        const char* name;
        std::string page;
        std::string expected;
    } const cases[] = {
        {"first sense", "<p>" + marker + "n.]: a west wind. <A HREF=x>more</A>",
         "Zephyr - a west wind"},
        {"marks found in any case", marker + "n.]: soft. <a href=y>", "Zephyr - soft"},
        {"no end mark", marker + "n.]: a west wind", "Definition not found"},
        {"empty page", "", "Definition not found"},
        {"page ends before the start", std::string(40, 'x'), "Definition not found"},
    };
    for (const Case& c : cases) EXPECT_EQ(CutDefinition2(c.page, "Zephyr"), c.expected) << c.name;
}

// CutDefinition2 answers an empty page with "Definition not found", so std::nullopt for "nothing"
// shows that the lookup stopped at the first source. The page for "zephyr" has a title but no
// entry, which sends the lookup on to d2.
TEST(Dictionary, TheSecondSourceIsAskedOnlyWhenTheFirstShowsATitle) {
    const std::string first = "http://d1/query.php?SearchType=3&Keyword=";
    const std::string rest = "&goquery=Find+it%21&Language=ENG";
    const std::string second = "http://d2/lwu.exe//lwu/d?lang=Non&w=";
    test_support::FakePages pages;
    pages.pages[first + "apple" + rest] = DictionaryPage("<a href='e'>", "A fruit.");
    pages.pages[first + "zephyr" + rest] =
        std::string(71, ' ') + "\n<title>No entry found.</title>";
    pages.pages[second + "zephyr"] =
        "1.</FONT></B></TD><TD CLASS=\"TEXT\"> [n.]: a west wind. <A HREF=x>";
    // Stored under the encoded keyword: the blank travels as %20, while the reply shows the words
    // as typed.
    pages.pages[first + "two%20words" + rest] = DictionaryPage("<a href='e'>", "Both.");

    EXPECT_EQ(DefinitionLookup(pages, "d1", "d2", "apple"),
              "<a href=http://d1/e>apple</a> - A fruit.");
    // The list of requests grows over the whole test, so this count holds only before the next
    // lookup.
    EXPECT_EQ(pages.requested.size(), 1U);
    EXPECT_EQ(DefinitionLookup(pages, "d1", "d2", "zephyr"), "zephyr - a west wind");
    EXPECT_EQ(pages.requested.back(), second + "zephyr");
    EXPECT_EQ(DefinitionLookup(pages, "d1", "d2", "nothing"), std::nullopt);  // empty page
    EXPECT_EQ(DefinitionLookup(pages, "d1", "d2", "two words"),
              "<a href=http://d1/e>two words</a> - Both.");
}

// A site that sends a large page full of what the cuts take out must not stall the bot.
TEST(Dictionary, LargePagesAreCutInOnePass) {
    // One clock covers both cuts, so the 10 seconds below are their shared budget.
    const auto start = std::chrono::steady_clock::now();
    // All the quotes lie inside the link tag, and taking them out leaves "<a >". With no entry on
    // the page, nothing follows the dash.
    EXPECT_EQ(CutDefinition(kLinkCell + "<a " + std::string(200000, '\'') + ">", "Apple", "d"),
              "<a >Apple</a> - ");
    std::string list;
    for (int i = 0; i < 20000; ++i) list += "<B STYLE=\"BACKGROUND: #FFFFAA\">x";
    EXPECT_EQ(CutThesaurus("<tr><td align=right valign=top><b>Synonyms:</b>&nbsp;&nbsp;</td><td>" +
                               list + "</td></tr>",
                           "w", Thesaurus::kSynonyms),
              "[Synonyms for w] - " + std::string(20000, 'x'));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Bytes outside the matches must come through unchanged: in "aXbxCX" the b and the C keep their
// case. The UTF-8 cases would fail if the result were built from a case-folded copy, since
// \xC3\x84 and \xC3\xA4 are the two cases of one letter. An empty find matches at every position,
// so it has to be treated as nothing to replace.
TEST(PageCut, ReplacesEveryOccurrenceInAnyCaseKeepingTheRest) {
    struct Case {
        const char* name;
        std::string text;
        std::string find;
        std::string expected;
    } const cases[] = {
        {"any case", "aXbxCX", "x", "a-b-C-"},
        {"letters beyond ASCII", "\xC3\x84<HR>\xC3\xA4<hr>", "<hr>", "\xC3\x84-\xC3\xA4-"},
        {"an overlong sequence from chat", "\xE0\x80\x80 Tag TAG", "tag", "\xE0\x80\x80 - -"},
        {"nothing to replace", "abc", "x", "abc"},
        {"empty find", "abc", "", "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceNoCase(c.text, c.find, "-"), c.expected) << c.name;
}

// Both rows stand on one page, so the kind must pick the marker where the cut starts. Only the
// opening highlight tag is removed, which is why "</b>" stays in the reply. A page with a title
// but no marker answers "not found" for the kind asked, while a list without its end gives
// std::nullopt.
TEST(Thesaurus, CutsTheListOfTheRightRow) {
    const std::string syn = "<tr><td align=right valign=top><b>Synonyms:</b>&nbsp;&nbsp;</td><td>";
    const std::string ant = "<tr><td align=right valign=top><b>Antonyms:</b>&nbsp;&nbsp;</td><td>";
    const std::string page = "<table>" + syn +
                             "glad, <b style=\"background: #ffffaa\">merry</b></td></tr>" + ant +
                             "sad</td></tr></table>";
    const std::string near_top = std::string(67, ' ') + "<title>Search</title></td></tr>";
    struct Case {
        const char* name;
        std::string page;
        Thesaurus kind;
        Answer expected;
    } const cases[] = {
        {"synonyms, highlight opening taken out", page, Thesaurus::kSynonyms,
         "[Synonyms for Happy] - glad, merry</b>"},
        {"antonyms", page, Thesaurus::kAntonyms, "[Antonyms for Happy] - sad"},
        {"row marker in other case",
         "<TR><TD ALIGN=RIGHT VALIGN=TOP><B>SYNONYMS:</B>&NBSP;&NBSP;</TD><TD>x</TD></TR>",
         Thesaurus::kSynonyms, "[Synonyms for Happy] - x"},
        {"missing marker, title near the top", near_top, Thesaurus::kSynonyms,
         "Synonyms not found"},
        {"missing marker, title near the top", near_top, Thesaurus::kAntonyms,
         "Antonyms not found"},
        {"list without an end", syn + "glad, merry", Thesaurus::kSynonyms, std::nullopt},
        {"empty page", "", Thesaurus::kSynonyms, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutThesaurus(c.page, "Happy", c.kind), c.expected) << c.name;
}

// FindSign returns a pointer into kSigns, so addresses are compared. Only letter case is forgiven:
// a blank on either side or one extra letter gives nullptr.
TEST(Horoscope, SignsAreFoundByExactNameInAnyCase) {
    EXPECT_EQ(kSigns.front().name, "pisces");
    EXPECT_EQ(kSigns.back().name, "scorpio");
    for (const Sign& sign : kSigns) {
        EXPECT_EQ(sign.path,
                  "/us/astrology/today/" + std::string(sign.name) + "dailyhoroscope.html");
        EXPECT_EQ(FindSign(UCase(sign.name)), &sign);
    }
    for (const char* text : {" leo", "leo ", "leos", "", "Ophiuchus"}) {
        EXPECT_EQ(FindSign(text), nullptr) << text;
    }
}

// The marker is 41 characters long, and a page without it is cut from character 41, so the 40
// dashes go and "Rest." stays. A missing end mark gives std::nullopt.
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
    for (const Case& c : cases) EXPECT_EQ(CutHoroscope(c.page), c.expected) << c.name;
}

// The sign is checked before a page is requested: "LeO" makes one request and " leo" adds none, so
// the count stays at 1.
TEST(Horoscope, AsksNothingForAnUnknownSign) {
    test_support::FakePages pages;
    pages.pages["http://astro/us/astrology/today/leodailyhoroscope.html"] =
        "<font face=\"Arial\" size=\"-1\" color=black>Roar.</font></TD></TR></table>";
    EXPECT_EQ(HoroscopeLookup(pages, "astro", "LeO"), "Roar.");
    EXPECT_EQ(HoroscopeLookup(pages, "astro", " leo"), "Invalid Sign");
    EXPECT_EQ(pages.requested.size(), 1U);
    EXPECT_EQ(HoroscopeLookup(pages, "astro", "aries"), std::nullopt);  // no page
}

// Meaning and origin use the same font tag, so only the labels in front tell them apart.
std::string NamePage(const std::string& gender_cells, const std::string& meaning = "Beloved",
                     const std::string& origin = "Hebrew") {
    return "<TABLE>" + gender_cells +
           "<TR><TD>Meaning:</TD><TD><B><font face=verdana size=3 color=blue>" + meaning +
           "</TD></TR><TR><TD>Origin:</TD><TD><B><font face=verdana size=3 color=blue>" + origin +
           "</TD></TR></TABLE>";
}

// The gender is found by the colour of its font tag, and blue wins even when it comes second on
// the page. A font tag inside a value turns the whole reply into "Name not found.", but a value
// without its end gives std::nullopt.
TEST(Names, CutsGenderMeaningAndOriginInPageOrder) {
    const std::string boy = "<TR><TD><font face=verdana color=blue size=3>Male</font></TD></TR>";
    const std::string girl =
        "<TR><TD><font face=verdana color=#FF00FF size=3>Female</font></TD></TR>";
    const std::string not_found =
        "<html><head><title>Names</title></head><body><TABLE><TR><TD><font size=2>No names "
        "matched.</font></TD></TR><TR><TD>Try again.</TD></TR><TR><TD>Or browse.</TD></TR>";
    struct Case {
        const char* name;
        std::string page;
        Answer expected;
    } const cases[] = {
        {"boy", NamePage(boy),
         "David - [<b>Gender: </b>Male] [<b>Meaning: </b>Beloved] [<b>Origin: </b>Hebrew]"},
        {"girl", NamePage(girl),
         "David - [<b>Gender: </b>Female] [<b>Meaning: </b>Beloved] [<b>Origin: </b>Hebrew]"},
        {"both markers: blue wins", NamePage(girl + boy),
         "David - [<b>Gender: </b>Male] [<b>Meaning: </b>Beloved] [<b>Origin: </b>Hebrew]"},
        {"a value with a font tag", NamePage(boy, "<font color=red>Loved</font>"),
         "Name not found."},
        {"the site's page for an unknown name", not_found, "Name not found."},
        {"gender without its end", "<font face=verdana color=blue size=3>Male", std::nullopt},
        {"origin without its end",
         NamePage(boy).substr(0, NamePage(boy).size() - std::string("</TD></TR></TABLE>").size()),
         std::nullopt},
        {"empty page", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CutNameMeaning(c.page, "David"), c.expected) << c.name;
}

// Left as typed, "&x=1" would start a query parameter of its own and cut the name short.
TEST(Names, TheNameGoesIntoTheAddressEncoded) {
    EXPECT_EQ(NameAddress("names.test", "Mary Ann&x=1"),
              "http://names.test/V5/index.php?content=gosearch.php3&searchby=byname&searchterm="
              "Mary%20Ann%26x%3D1");
}

}  // namespace
}  // namespace infobot
