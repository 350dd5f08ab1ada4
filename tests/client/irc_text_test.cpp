// The bot's chat HTML as IRC text: links, styles, entities, the long-reply wrap, and the
// malformed markup chat input can put into a reply.

#include "client/irc_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string html;
    // Expected text with IRC control codes: \x02 switches bold, \x1d italic and \x1f underline,
    // and \x0f resets them.
    std::string irc;
};

// Each row compares the whole output, so a stray blank or control code fails it as surely as a
// wrong word.
TEST(IrcText, RendersChatHtml) {
    // The opening half of the wrap: an italic tag without its own end, holding a font tag. By
    // itself such a tag gives italic (see the malformed italic row), yet the wrapped rows expect
    // no \x1d, so the renderer has to take the wrap as a unit.
    const std::string open = "<font color=#fefcfe><i <font color=#0000ff>";
    // The closing half leaves a visible " > ." after its font tag; the wrapped rows expect that
    // tail to go too, once for each wrap.
    const std::string close = "<font color=#fefcfe> > .";
    // Some expected strings are split into adjacent literals because a hex escape takes in every
    // hex digit after it: "\x02" and "abc" written as one literal would be read as a single number
    // too large for a char.
    const Case cases[] = {
        {"plain text", "Bob, your not a member", "Bob, your not a member"},
        {"help link",
         "[<a href=\"http://www.example.com/downloads/commands.txt\">Bob click here for list of "
         "commands</a>]",
         "[Bob click here for list of commands http://www.example.com/downloads/commands.txt ]"},
        {"blank in a search address",
         "<a href=\"http://www.google.com/search?q=cheap flights\">Bob's google search</a>",
         "Bob's google search http://www.google.com/search?q=cheap%20flights"},
        {"quotes in the address", "<a href=\"http://h/search?q=\"x\" 'y'\">Bob</a>",
         "Bob http://h/search?q=%22x%22%20%27y%27"},
        {"a link whose text is its address", "<a href=\"www.x.com\">www.x.com</a>", "www.x.com"},
        {"a link without text", "see <a href=\"http://h/\"></a>", "see http://h/"},
        {"single-quoted and bare addresses",
         "<A HREF='http://h/a b'>one</A> <a href=http://h/c>two</a>",
         "one http://h/a%20b two http://h/c"},
        {"entity and non-ASCII in an address", "<a href=\"http://h/?a=1&amp;b=caf\xc3\xa9\">x</a>",
         "x http://h/?a=1&b=caf%C3%A9"},
        {"a link never closed", "<a href=\"http://h/\">open", "open http://h/"},
        {"styles", "in PR <b>room</b> <i>it</i> <u>un</u> <strong>s</strong>",
         "in PR \x02room\x02 \x1dit\x1d \x1fun\x1f \x02s\x02"},
        {"nested bold switches once", "<b>a<b>b</b>c</b>d",
         "\x02"
         "abc\x02"
         "d"},
        {"an unclosed style is reset", "<b>bold to the end",
         "\x02"
         "bold to the end\x0f"},
        {"a stray closing tag", "x</b>y</i>", "xy"},
        {"font and colour dropped", "<font color=#ff0000 face=\"Arial\">red</font> <br>next",
         "red next"},
        {"malformed italic holding a font tag", "<i <font color=#0000ff>blue",
         "\x1d"
         "blue\x0f"},
        {"entities", "a &lt;b&gt; &amp; &quot;c&quot; &#65;&#x42; &nbsp;&copy; &#0; &bogus",
         "a <b> & \"c\" AB  &copy; &#0; &bogus"},
        {"tag-like text stays", "<Bob> hi < 3 <3 <a", "<Bob> hi < 3 <3 <a"},
        {"a tag that never ends stays", "<b never ends", "<b never ends"},
        {"wrapped reply", open + "long text" + close, "long text"},
        {"wrapped twice", open + open + "rest" + close + close, "rest"},
        {"wrap around a link", open + "<a href=\"http://h/\">t</a>" + close, "t http://h/"},
        {"cut inside a tag", "text <a hr", "text <a hr"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(client::RenderIrcText(c.html), c.irc) << c.name;
}

TEST(IrcText, IsLinearOnHostileMarkup) {
    // Many openings with nothing to close them: each byte is looked at a bounded number of
    // times, so this finishes at once rather than in minutes.
    std::string html;
    for (int i = 0; i < 200000; ++i) html += "<a href=\"";
    // With no '>' anywhere, no tag ends and the 1,800,000 bytes (200,000 openings of 9) must come
    // back unchanged. Searching to the end afresh from each opening would cost about 180 billion
    // byte steps.
    EXPECT_EQ(client::RenderIrcText(html), html);
    std::string tags;
    for (int i = 0; i < 100000; ++i) tags += "<b <i <font ";
    // Only the length is compared here: 100,000 rounds of 12 bytes, 1,200,000 in and out.
    EXPECT_EQ(client::RenderIrcText(tags).size(), tags.size());
}

}  // namespace
