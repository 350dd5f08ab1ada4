/*
 * Tests how a reply about a first name is cut from a page and how the address for that page is
 * built. No page is fetched: NamePage assembles the markup, CutNameMeaning turns it into one line,
 * and NameAddress is checked on its own.
 */
#include "web/names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace infobot {
namespace {

using Answer = std::optional<std::string>;

// The defaults let a case change just the part it is about, such as the meaning with a font tag in
// it.
std::string NamePage(const std::string& gender_cells, const std::string& meaning = "Beloved",
                     const std::string& origin = "Hebrew") {
    return "<TABLE>" + gender_cells +
           "<TR><TD>Meaning:</TD><TD><B><font face=verdana size=3 color=blue>" + meaning +
           "</TD></TR><TR><TD>Origin:</TD><TD><B><font face=verdana size=3 color=blue>" + origin +
           "</TD></TR></TABLE>";
}

TEST(Names, CutsGenderMeaningAndOriginInPageOrder) {
    const std::string boy = "<TR><TD><font face=verdana color=blue size=3>Male</font></TD></TR>";
    const std::string girl =
        "<TR><TD><font face=verdana color=#FF00FF size=3>Female</font></TD></TR>";
    // None of the gender, meaning or origin markers is here, but three row ends are. The result
    // must be the "not found" text and not std::nullopt.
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

// Blank, & and = become %20, %26 and %3D, which keeps the whole name in searchterm.
TEST(Names, TheNameGoesIntoTheAddressEncoded) {
    EXPECT_EQ(NameAddress("names.test", "Mary Ann&x=1"),
              "http://names.test/V5/index.php?content=gosearch.php3&searchby=byname&searchterm="
              "Mary%20Ann%26x%3D1");
}

}  // namespace
}  // namespace infobot
