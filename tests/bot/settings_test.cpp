/*
 * Feeds settings texts to Settings by its two ways in, LoadIni for a whole file and AssignFromText
 * for one command-line assignment, and checks the values and the exact messages that come back.
 * LoadIni returns a list of problems and AssignFromText a single text, empty when the value was
 * taken. The cases also fix how the two combine: a key may be given once per file, while a later
 * assignment replaces what the file set. Renamed keys share one value under both names, and the
 * name last used decides how messages speak of it.
 */
#include "bot/settings.h"

#include <gtest/gtest.h>

#include "bot/bot_state.h"

namespace infobot {
namespace {

// A '#' or ';' opens a comment at the start of a line or after a blank or tab, but not inside a
// word. So "list.txt#top ; where" keeps "#top" and loses the rest, and "c;d" stays whole. The byte
// order mark, the carriage return and the section header leave no trace in the values.
TEST(Settings, ReadsAnIniFileWithCommentsWhereverTheyAre) {
    Settings settings;
    const auto problems = settings.LoadIni(
        "\xEF\xBB\xBF; a sample\r\n"
        "  # indented comment\n"
        "[web]\n"
        "weather_host = 127.0.0.1:8080   # the test server\n"
        "commands_page=http://h.example/list.txt#top ; where .help points\n"
        "protected_names = a#b, c;d\t; two names\n"
        "\n"
        "switches =\n");
    // The streamed front() is evaluated only when the expectation fails, that is when there is a
    // problem to show; on an empty vector it would be undefined.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(settings.Get("weather_host"), "127.0.0.1:8080");
    EXPECT_EQ(settings.Get("commands_page"), "http://h.example/list.txt#top");
    EXPECT_EQ(settings.Get("protected_names"), "a#b, c;d");
    // An empty value is a real setting here: it unticks every switch, whereas a file without the
    // key leaves the starting ticks in place.
    EXPECT_TRUE(settings.TickedSwitches().empty());
}

TEST(Settings, RefusesEveryMistakeNamingTheLineAndTheKey) {
    struct Case {
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"foo = bar", "line 1: unknown setting \"foo\" (see --help)"},
        {"\n# c\nweather_host", "line 3: not a KEY = VALUE line: weather_host"},
        {"= x", "line 1: not a KEY = VALUE line: = x"},
        {"[web", "line 1: a section header without its ']'"},
        {"weather_host = http://x.example/",
         "line 1: weather_host: not a host[:port] (a host name without http:// or a path): "
         "\"http://x.example/\""},
        {"google_host = a.example:0",
         "line 1: google_host: not a port from 1 to 65535: "
         "\"a.example:0\""},
        {"names_host =",
         "line 1: names_host: not a host[:port] (a host name without http:// "
         "or a path): \"\""},
        {"commands_page = www.example.com/c.txt",
         "line 1: commands_page: not an http:// or https:// address: \"www.example.com/c.txt\""},
        {"switches = 1,22",
         "line 1: switches: not a list of switch numbers from 1 to 21 (as "
         "1,3-5,7): 22: \"1,22\""},
        {"switches = 5-3",
         "line 1: switches: not a list of switch numbers from 1 to 21 (as "
         "1,3-5,7): 5-3: \"5-3\""},
        {"switches = all",
         "line 1: switches: not a list of switch numbers from 1 to 21 (as "
         "1,3-5,7): all: \"all\""},
        {"switches = 1\nswitches = 2", "line 2: switches: set a second time (first on line 1)"},
        {"irc_burst = -1", "line 1: irc_burst: not a whole number from 0 to 100: \"-1\""},
        {"irc_interval = nan",
         "line 1: irc_interval: not a number of seconds from 0 to 60: \"nan\""},
        {"fetch_total_seconds = 0", "line 1: fetch_total_seconds: not above 0: \"0\""},
        {"weather_source = openmeteo",
         "line 1: weather_source: not one of open-meteo, page: \"openmeteo\""},
        {"datamuse_url = api.datamuse.com",
         "line 1: datamuse_url: not an http:// or https:// address: \"api.datamuse.com\""},
        {"irc_identity = account",
         "line 1: irc_identity: not one of auto, accounts, nick: \"account\""},
    };
    for (const Case& c : cases) {
        Settings settings;
        const auto problems = settings.LoadIni(c.text);
        // This has to be an ASSERT, since front() on the next line needs at least one element.
        ASSERT_EQ(problems.size(), 1u) << c.text;
        EXPECT_EQ(problems.front(), c.problem);
    }
}

TEST(Settings, RenamedKeysWorkUnderTheirOldNamesWithAWarning) {
    struct Case {
        const char* old_name;
        const char* current;
        const char* value;
    };
    const Case cases[] = {
        {"irc_burst", "send_burst", "7"},           {"irc_interval", "send_interval", "0.5"},
        {"irc_flood_lines", "flood_lines", "3"},    {"irc_flood_seconds", "flood_seconds", "9"},
        {"irc_flood_ignore", "flood_ignore", "30"},
    };
    for (const Case& c : cases) {
        const std::string current = c.current;
        // The old name in a file and on the command line, and the new one.
        Settings old_ini;
        EXPECT_TRUE(old_ini.LoadIni(std::string(c.old_name) + " = " + c.value).empty());
        Settings old_set;
        EXPECT_EQ(old_set.AssignFromText(std::string(c.old_name) + "=" + c.value), "");
        // Both ways in must behave alike: the value can be read under either name, NameGiven
        // returns the old one, and a single warning is kept.
        for (const Settings* settings : {&old_ini, &old_set}) {
            EXPECT_EQ(settings->Get(current), c.value) << c.old_name;
            EXPECT_EQ(settings->Get(c.old_name), c.value) << c.old_name;
            EXPECT_EQ(settings->NameGiven(current), c.old_name);
            ASSERT_EQ(settings->Warnings().size(), 1u) << c.old_name;
            EXPECT_EQ(settings->Warnings().front(), "the setting " + std::string(c.old_name) +
                                                        " is now called " + current +
                                                        "; the old name still works for now");
        }
        Settings new_ini;
        EXPECT_TRUE(new_ini.LoadIni(current + " = " + c.value).empty());
        EXPECT_EQ(new_ini.Get(current), c.value);
        EXPECT_EQ(new_ini.NameGiven(current), current);
        EXPECT_TRUE(new_ini.Warnings().empty()) << current;
        // A bad value is told under the name it came with.
        EXPECT_EQ(Settings().AssignFromText(std::string(c.old_name) + "=x"),
                  std::string(c.old_name) + ": " + Settings::CheckValue(current, "x") + ": \"x\"");
    }
}

TEST(Settings, AnOldNameAndItsNewOneAreOneKey) {
    Settings settings;
    // The second line is refused and the first value stays: 5 is kept and 6 dropped, although the
    // two keys are spelled differently.
    const auto problems = settings.LoadIni("send_burst = 5\nirc_burst = 6\n");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems.front(), "line 2: irc_burst: set a second time (first on line 1)");
    EXPECT_EQ(settings.Get("send_burst"), "5");
    // The command line overrides a file's old name with the new one; the warning stays
    // once, and a mistake is now told under the new name.
    Settings overridden;
    EXPECT_TRUE(overridden.LoadIni("irc_interval = 2").empty());
    EXPECT_EQ(overridden.AssignFromText("irc_interval=3"), "");
    EXPECT_EQ(overridden.Warnings().size(), 1u);
    EXPECT_EQ(overridden.AssignFromText("send_interval=4"), "");
    EXPECT_EQ(overridden.Get("irc_interval"), "4");
    EXPECT_EQ(overridden.NameGiven("send_interval"), "send_interval");
    // The old names are no keys of their own: the defaults list only the new ones.
    for (const auto& [old_name, current] : Settings::RenamedKeys()) {
        for (const auto& [key, value] : Settings::Defaults()) EXPECT_NE(key, old_name);
        EXPECT_EQ(Settings().Get(old_name), Settings().Get(current));
        // A default that is not empty gives the comparison above its force; otherwise two failed
        // lookups, both returning empty text, could pass as equal.
        EXPECT_FALSE(Settings().Get(current).empty()) << current;
    }
}

// Messages carry no "line N:" prefix here, as there is no file to point into.
TEST(Settings, AssignmentsFromTheCommandLineAreCheckedToo) {
    Settings settings;
    EXPECT_EQ(settings.AssignFromText("weather_host=[::1]:8080"), "");
    EXPECT_EQ(settings.Get("weather_host"), "[::1]:8080");
    EXPECT_EQ(settings.AssignFromText("foo=bar"), "unknown setting \"foo\" (see --help)");
    EXPECT_EQ(settings.AssignFromText("=bar"), "not KEY=VALUE");
    EXPECT_NE(settings.AssignFromText("weather_host=a b"), "");
    // A refused value changes nothing.
    EXPECT_EQ(settings.Get("weather_host"), "[::1]:8080");
    // The command line takes a value as given: no comments there.
    EXPECT_EQ(settings.AssignFromText("protected_names=x # y"), "");
    EXPECT_EQ(settings.Get("protected_names"), "x # y");
}

TEST(Settings, TheSwitchesStartWithTheTicksOfTheWindow) {
    std::vector<int> ticked;
    // Switch numbers start at 1 and index kSwitches directly, so element 0 is passed over.
    for (int n = 1; n <= kSwitchCount; ++n) {
        if (kSwitches[static_cast<std::size_t>(n)].ticked_at_start) ticked.push_back(n);
    }
    EXPECT_EQ(Settings().TickedSwitches(), ticked);
    Settings settings;
    // Blanks around items and a last comma are allowed, and 17-18 includes both ends. The list
    // replaces the starting ticks and is not added to them.
    ASSERT_EQ(settings.AssignFromText("switches= 2, 6 ,17-18,"), "");
    EXPECT_EQ(settings.TickedSwitches(), (std::vector<int>{2, 6, 17, 18}));
}

}  // namespace
}  // namespace infobot
