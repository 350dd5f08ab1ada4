/*
 * Checks RoomHtml by what Qt draws from its result, not by its exact markup. Each line of a table
 * goes through RoomHtml, and Drawn loads the html into a QTextDocument and flattens it to one
 * string, which must equal the expected notation. So the markup RoomHtml picks may change as long
 * as text and looks stay the same. A second test feeds in one tangled line and compares only the
 * plain text.
 */
#include "app/gui/room_html.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include "gui/gui_support.h"

namespace infobot::gui {
namespace {

// Describes how a Qt text view draws html: each run of text with its look in brackets
// (b, i, u, s, a colour, a=link address), runs without a look bare, lines joined by "|".
std::string Drawn(const std::string& html) {
    QTextDocument document;
    document.setHtml(QString::fromStdString(html));
    std::string out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A <br> does not start a new block, so "|" marks paragraphs only. No expected string in
        // kCases holds one: each line must come out as a single block.
        if (block != document.begin()) out += "|";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            std::string look;
            // The order of the calls below fixes the order in the brackets: text both bold and
            // italic reads "[b i]", however its tags were nested.
            const auto add = [&look](const std::string& part) {
                look += (look.empty() ? "" : " ") + part;
            };
            if (format.fontWeight() >= QFont::Bold) add("b");
            if (format.fontItalic()) add("i");
            // Qt gives links an underline and a colour of its own when it reads html, so for a
            // link only the address is reported.
            if (format.isAnchor()) {
                add("a=" + format.anchorHref().toStdString());
            } else {
                if (format.fontUnderline()) add("u");
                if (format.fontStrikeOut()) add("s");
                // Without this check, text with no colour set would report the default brush as if
                // the line had asked for it.
                if (format.hasProperty(QTextFormat::ForegroundBrush)) {
                    add(format.foreground().color().name().toStdString());
                }
                if (format.hasProperty(QTextFormat::BackgroundBrush)) {
                    add("on " + format.background().color().name().toStdString());
                }
            }
            std::string text = fragment.text().toStdString();
            // A line break inside a line shows as U+2028.
            for (std::size_t at; (at = text.find("\u2028")) != std::string::npos;) {
                // U+2028 takes three bytes in UTF-8, hence the 3: "one", break, "two" becomes
                // "one/two".
                text.replace(at, 3, "/");
            }
            // The braces make blanks at the edges of a run visible: "PR <b>room</b>." gives "{PR
            // }{room}[b]{.}".
            out += look.empty() ? "{" + text + "}" : "{" + text + "}[" + look + "]";
        }
    }
    return out;
}

struct Case {
    const char* name;
    const char* line;
    const char* drawn;
};

const Case kCases[] = {
    {"link", "[<a href=\"http://www.example.com/c.txt\">Bob click here</a>]",
     "{[}{Bob click here}[a=http://www.example.com/c.txt]{]}"},
    {"bold word", "went to PR <b>room</b>.", "{went to PR }{room}[b]{.}"},
    {"upper-case tags and quotes", "<B>x</B> <A HREF='https://a.b/?q=1&r=2'>y</A>",
     "{x}[b]{ }{y}[a=https://a.b/?q=1&r=2]"},
    {"crossed tags", "<b>a<i>b</b>c</i>d", "{a}[b]{b}[b i]{c}[i]{d}"},
    {"wrapped long reply",
     "<font color=#fefcfe><i <font color=#0000ff>long text<font color=#fefcfe> > .",
     "{long text}[i #0000ff]{ > .}[i #fefcfe]"},
    {"underline, strike, background", "<u>u</u><s>s</s><font back=\"#ffff00\">y</font>",
     "{u}[u]{s}[s]{y}[on #ffff00]"},
    {"colour names and short forms", "<font color=red>r</font><font color=\"#0F0\">g</font>",
     "{r}[#ff0000]{g}[#00ff00]"},
    {"unknown tags and lone brackets as typed", "a <grin> b < c <3 d>e", "{a <grin> b < c <3 d>e}"},
    {"tags of the page never drawn", "<img src=x><script>alert(1)</script><table>",
     "{<img src=x><script>alert(1)</script><table>}"},
    {"links only to the web, mail and aol",
     "<a href=\"javascript:alert(1)\">j</a><a href=file:///etc/passwd>f</a>", "{jf}"},
    {"a colour that is not one", "<font color=\"red;background:url(x)\">t</font>", "{t}"},
    {"entities decoded, a lone ampersand kept", "&amp; &lt;b&gt; &#233; & &bogus x&y",
     "{& <b> \u00e9 & &bogus x&y}"},
    {"blanks kept", "a    b", "{a    b}"},
    {"break", "one<br>two", "{one/two}"},
    {"unfinished tag at the end", "x <b", "{x <b}"},
    {"attribute without an end", "<a href=\"http://x>y", "{<a href=\"http://x>y}"},
    {"closing tag never opened", "</b>x</font>", "{x}"},
    {"page frame ignored", "<html><body bgcolor=\"#000000\">hi</body></html>", "{hi}"},
};

TEST(RoomHtml, DrawsTheClientsTagsAndShowsAllElseAsTyped) {
    // Must come before the first QTextDocument, whose fonts need a running Qt application.
    EnsureApplication();
    for (const Case& c : kCases) {
        // The html is printed as well, since the drawn form alone does not show which markup led
        // to a mismatch.
        EXPECT_EQ(Drawn(RoomHtml(c.line)), c.drawn) << c.name << ": " << RoomHtml(c.line);
    }
}

TEST(RoomHtml, KeepsEveryCharacterOfUnusualInput) {
    EnsureApplication();
    // Bytes that are not tags survive as text, however they are mixed.
    const std::string line = "<<b>>&&#;<</b><a<a href=http://x>>\"'";
    const std::string html = RoomHtml(line);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    QTextDocument document;
    document.setHtml(QString::fromStdString(html));
    EXPECT_EQ(document.toPlainText().toStdString(), "<>&&#;<>\"'");
}

}  // namespace
}  // namespace infobot::gui
