/*
 * Runs hand-built dictionary and thesaurus pages through the cutting functions and compares the
 * exact answer text. The cuts take a page as a string, so those tests need no fetcher. The lookup
 * test puts the steps together: it serves pages by exact address from FakePages and reads the list
 * of requested addresses to see which source was asked. A separate test times the cuts on very
 * large input.
 */
#include "web/dictionary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/harness.h"

namespace infobot {
namespace {

using Answer = std::optional<std::string>;

const std::string kLinkCell =
    "<img src='spacer.gif' width='1' height='1'></td></tr><tr valign='top'><td>";
const std::string kEntryCell =
    "</a></b></font></td><td v_align='top'><font color='BLACK' face='Tahoma'>";

// Puts the link and the entry right behind the markers that the cut looks for. The lead-in before
// the first marker is 78 characters, longer than the 70-character page that a case below treats as
// too short. The "word" in the page never shows up in an expected answer: the answer carries the
// word the caller passed.
std::string DictionaryPage(const std::string& link, const std::string& entry) {
    return "<html><head><title>Dictionary</title></head><body><table><tr valign='top'><td>" +
           kLinkCell + link + "<b>word" + kEntryCell + entry + "</font></td></tr></table>";
}

TEST(Dictionary, FirstSourceCutsLinkAndFirstSentence) {
    // Stands in for the lead-in of DictionaryPage where a case writes its page by hand, so that
    // the marker again lies well past the start.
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
    // In the first case the quotes go, the host is put before the relative address, and "A fruit.
    // Grows on trees." ends at its first period, which is kept. An entry without a period still
    // gives the link, with nothing after the dash; a page too short to cut gives no answer at all.
    for (const Case& c : cases) {
        EXPECT_EQ(CutDefinition(c.page, "Apple", "dict.test"), c.expected) << c.name;
    }
}

TEST(Dictionary, SecondSourceCutsTheFirstSense) {
    const std::string marker = "1.</FONT></B></TD><TD CLASS=\"TEXT\"> [";
    struct Case {
        const char* name;
        std::string page;
        // A plain string, not an Answer: this cut reports failure as the text "Definition not
        // found".
        std::string expected;
    } const cases[] = {
        {"first sense", "<p>" + marker + "n.]: a west wind. <A HREF=x>more</A>",
         "Zephyr - a west wind"},
        {"marks found in any case", marker + "n.]: soft. <a href=y>", "Zephyr - soft"},
        {"no end mark", marker + "n.]: a west wind", "Definition not found"},
        {"empty page", "", "Definition not found"},
        {"page ends before the start", std::string(40, 'x'), "Definition not found"},
    };
    // The sense runs from behind "]: " up to the next link tag, without the space before that tag.
    // A page that has no such tag counts as not found, even when the start marker is there.
    for (const Case& c : cases) EXPECT_EQ(CutDefinition2(c.page, "Zephyr"), c.expected) << c.name;
}

TEST(Dictionary, TheSecondSourceIsAskedOnlyWhenTheFirstShowsATitle) {
    const std::string first = "http://d1/query.php?SearchType=3&Keyword=";
    const std::string rest = "&goquery=Find+it%21&Language=ENG";
    const std::string second = "http://d2/lwu.exe//lwu/d?lang=Non&w=";
    test_support::FakePages pages;
    pages.pages[first + "apple" + rest] = DictionaryPage("<a href='e'>", "A fruit.");
    // The title starts at offset 72, behind 71 spaces and a newline. DictionaryPage has a title as
    // well, but near its start, and the lookup of "apple" stays with the first source.
    pages.pages[first + "zephyr" + rest] =
        std::string(71, ' ') + "\n<title>No entry found.</title>";
    pages.pages[second + "zephyr"] =
        "1.</FONT></B></TD><TD CLASS=\"TEXT\"> [n.]: a west wind. <A HREF=x>";
    // The space is sent as %20 in the address, while the answer shows the words as they were
    // asked.
    pages.pages[first + "two%20words" + rest] = DictionaryPage("<a href='e'>", "Both.");

    EXPECT_EQ(DefinitionLookup(pages, "d1", "d2", "apple"),
              "<a href=http://d1/e>apple</a> - A fruit.");
    // The list of requests grows over the whole test, so this count has to be checked before the
    // next lookup. One request means the second source was left alone.
    EXPECT_EQ(pages.requested.size(), 1U);
    EXPECT_EQ(DefinitionLookup(pages, "d1", "d2", "zephyr"), "zephyr - a west wind");
    EXPECT_EQ(pages.requested.back(), second + "zephyr");
    EXPECT_EQ(DefinitionLookup(pages, "d1", "d2", "nothing"), std::nullopt);  // empty page
    EXPECT_EQ(DefinitionLookup(pages, "d1", "d2", "two words"),
              "<a href=http://d1/e>two words</a> - Both.");
}

// A site that sends a large page full of what the cuts take out must not stall the bot.
TEST(Dictionary, LargePagesAreCutInOnePass) {
    const auto start = std::chrono::steady_clock::now();
    // All 200000 quotes are taken out, which leaves "<a >". There is no address to make absolute
    // and no entry, so the answer ends after the dash.
    EXPECT_EQ(CutDefinition(kLinkCell + "<a " + std::string(200000, '\'') + ">", "Apple", "d"),
              "<a >Apple</a> - ");
    std::string list;
    // Each round adds one highlight tag to remove and one "x" to keep, so exactly 20000 x's must
    // remain.
    for (int i = 0; i < 20000; ++i) list += "<B STYLE=\"BACKGROUND: #FFFFAA\">x";
    EXPECT_EQ(CutThesaurus("<tr><td align=right valign=top><b>Synonyms:</b>&nbsp;&nbsp;</td><td>" +
                               list + "</td></tr>",
                           "w", Thesaurus::kSynonyms),
              "[Synonyms for w] - " + std::string(20000, 'x'));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Thesaurus, CutsTheListOfTheRightRow) {
    const std::string syn = "<tr><td align=right valign=top><b>Synonyms:</b>&nbsp;&nbsp;</td><td>";
    const std::string ant = "<tr><td align=right valign=top><b>Antonyms:</b>&nbsp;&nbsp;</td><td>";
    // Both rows are on one page, so a cut that started at the wrong row or ran past its own row
    // end would show in the answer. Only the opening highlight tag is removed; the "</b>" stays in
    // the expected text.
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
    // A missing row with a title near the top gives a "not found" text that names the kind. A row
    // that is found but never ends gives no answer.
    for (const Case& c : cases)
        EXPECT_EQ(CutThesaurus(c.page, "Happy", c.kind), c.expected) << c.name;
}

}  // namespace
}  // namespace infobot
