/*
 * Checks the conversion between raw IRC lines and their parts: ParseIrcLine splits a line into
 * tags, prefix, command and parameters or refuses it, FormatIrcLine builds a line or refuses it,
 * and IrcLower folds names for comparison. Most checks are tables in which an expected nullopt
 * means the input must be refused. One test sends a formatted line back through the parser to show
 * that the two agree.
 */
#include "client/irc_message.h"

#include <gtest/gtest.h>

namespace client {
namespace {

using Params = std::vector<std::string>;
using Tags = std::vector<std::pair<std::string, std::string>>;

// The line is a std::string because some cases contain a NUL, which a plain C string would end at.
struct ParseCase {
    const char* name;
    std::string line;
    std::optional<IrcMessage> expected;
};

// Takes the command and parameters first so that simple cases can leave out the rest. The fields
// are filled by position, and five of them are strings: reordering them in IrcMessage would still
// compile but mix up the values.
IrcMessage Msg(std::string command, Params params, std::string prefix = {}, std::string nick = {},
               std::string user = {}, std::string host = {}, Tags tags = {}) {
    return IrcMessage{std::move(tags), std::move(prefix),  std::move(nick),  std::move(user),
                      std::move(host), std::move(command), std::move(params)};
}

// A prefix without "!" or "@" is taken whole as the nick, with user and host empty. After " :" the
// rest of the line is one parameter, blanks and colons included. In tag values "\:" stands for ";"
// and "\s" for a blank, and a lone backslash at the end is dropped. Bytes that are not valid UTF-8
// are read as Windows-1252, so E9 becomes C3 A9.
TEST(IrcMessage, ParsesLines) {
    const ParseCase cases[] = {
        {"plain", "PING :irc.example", Msg("PING", {"irc.example"})},
        {"full prefix", ":Bob!~bob@host.example PRIVMSG #room :hello there",
         Msg("PRIVMSG", {"#room", "hello there"}, "Bob!~bob@host.example", "Bob", "~bob",
             "host.example")},
        {"server prefix", ":irc.example 001 InfoBot :Welcome",
         Msg("001", {"InfoBot", "Welcome"}, "irc.example", "irc.example")},
        {"nick and host only", ":Bob@h JOIN #room",
         Msg("JOIN", {"#room"}, "Bob@h", "Bob", "", "h")},
        {"lower-case command", "privmsg #a b", Msg("PRIVMSG", {"#a", "b"})},
        {"middle params only", "MODE #room +o Bob", Msg("MODE", {"#room", "+o", "Bob"})},
        {"empty trailing", "TOPIC #room :", Msg("TOPIC", {"#room", ""})},
        {"trailing keeps colons and blanks", "PRIVMSG #a :: x  y ",
         Msg("PRIVMSG", {"#a", ": x  y "})},
        {"odd spacing", "   :n!u@h    PRIVMSG    #a    :hi",
         Msg("PRIVMSG", {"#a", "hi"}, "n!u@h", "n", "u", "h")},
        {"trailing blanks dropped", "JOIN #a   ", Msg("JOIN", {"#a"})},
        {"CRLF ignored", "PING x\r\n", Msg("PING", {"x"})},
        {"line ends at NUL", std::string("PING a\0b", 8), Msg("PING", {"a"})},
        {"tags", "@time=2024-01-01T00:00:00Z;msgid=abc;flag :n!u@h PRIVMSG #a :x",
         Msg("PRIVMSG", {"#a", "x"}, "n!u@h", "n", "u", "h",
             {{"time", "2024-01-01T00:00:00Z"}, {"msgid", "abc"}, {"flag", ""}})},
        {"escaped tag value", "@k=a\\:b\\sc\\\\d\\ne\\ PING",
         Msg("PING", {}, {}, {}, {}, {}, {{"k", "a;b c\\d\ne"}})},
        {"Windows-1252 text", ":n!u@h PRIVMSG #a :caf\xe9",
         Msg("PRIVMSG", {"#a", "caf\xc3\xa9"}, "n!u@h", "n", "u", "h")},
        {"UTF-8 kept", ":n!u@h PRIVMSG #a :caf\xc3\xa9",
         Msg("PRIVMSG", {"#a", "caf\xc3\xa9"}, "n!u@h", "n", "u", "h")},
        {"non-UTF-8 nick",
         ":B\xf6"
         "b!u@h JOIN #a",
         Msg("JOIN", {"#a"},
             "B\xc3\xb6"
             "b!u@h",
             "B\xc3\xb6"
             "b",
             "u", "h")},
        {"empty", "", std::nullopt},
        {"blanks only", "    ", std::nullopt},
        {"prefix without command", ":n!u@h", std::nullopt},
        {"tags without command", "@a=b", std::nullopt},
        {"bad numeric", "12 x", std::nullopt},
        {"command with symbols", "PRIV$MSG #a :b", std::nullopt},
        {"binary garbage", std::string("\xff\xfe\x01\x02", 4), std::nullopt},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParseIrcLine(c.line), c.expected) << c.name;
    }
}

TEST(IrcMessage, NeverFailsOnArbitraryBytes) {
    // Every prefix of a line full of edge characters parses or is refused, never crashes.
    const std::string nasty = std::string("@a=\\;b=\\ :n!@!u@ P\0\r\n :x \xc3", 24);
    // Running up to and including size() also tries the empty text and the whole line. The results
    // are discarded: only a crash or an exception fails this test.
    for (std::size_t n = 0; n <= nasty.size(); ++n) {
        (void)ParseIrcLine(std::string_view(nasty).substr(0, n));
        (void)ParseIrcLine(std::string_view(nasty).substr(n));
    }
}

struct FormatCase {
    const char* name;
    std::string command;
    Params params;
    std::optional<std::string> expected;
};

// The last parameter gets a colon only where it needs one: when it is empty, contains a blank or
// starts with a colon. Earlier parameters have no such escape, so a blank or empty one is refused.
// CR or LF would end the line early and let the rest be read as another command.
TEST(IrcMessage, FormatsLinesAndRefusesInjection) {
    const FormatCase cases[] = {
        {"no params", "QUIT", {}, "QUIT\r\n"},
        {"plain last", "JOIN", {"#room"}, "JOIN #room\r\n"},
        {"text with blanks", "PRIVMSG", {"#room", "hello there"}, "PRIVMSG #room :hello there\r\n"},
        {"text with leading colon", "PRIVMSG", {"#room", ":)"}, "PRIVMSG #room ::)\r\n"},
        {"empty last", "TOPIC", {"#room", ""}, "TOPIC #room :\r\n"},
        {"CR in text", "PRIVMSG", {"#room", "hi\rQUIT"}, std::nullopt},
        {"LF in text", "PRIVMSG", {"#room", "hi\nQUIT :x"}, std::nullopt},
        {"NUL in text", "PRIVMSG", {"#room", std::string("a\0b", 3)}, std::nullopt},
        {"LF in middle", "KICK", {"#room\nQUIT", "Bob"}, std::nullopt},
        {"blank in middle", "KICK", {"#room", "Bob Smith", "bye"}, std::nullopt},
        {"empty middle", "KICK", {"", "Bob"}, std::nullopt},
        {"bad command", "PRIVMSG #a", {"x"}, std::nullopt},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatIrcLine(c.command, c.params), c.expected) << c.name;
    }
}

TEST(IrcMessage, FormattedLinesParseBack) {
    // The leading colon and the double blank survive only if the parameter is sent as a trailing
    // one: "PRIVMSG #room :: a  b :c".
    const Params params = {"#room", ": a  b :c"};
    const auto line = FormatIrcLine("PRIVMSG", params);
    // Stops the test here on a refusal, since the next line dereferences the result.
    ASSERT_TRUE(line);
    EXPECT_EQ(ParseIrcLine(*line), Msg("PRIVMSG", params));
}

// RFC 1459 treats []\~ as the upper case of {}|^, so nicks differing only in these are the same.
TEST(IrcMessage, LowerCasesUnderRfc1459) { EXPECT_EQ(IrcLower("Info[Bot]\\~"), "info{bot}|^"); }

}  // namespace
}  // namespace client
