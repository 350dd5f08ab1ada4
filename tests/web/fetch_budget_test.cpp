/*
 * Checks that a fetch ends in bounded time, at three levels. CurlFetcher is run against servers
 * that never finish an answer; BudgetedFetcher is run over a fake fetcher with pretended
 * durations, to see how one command's time is divided; and whole commands are run through the bot,
 * to see the reply and the log. The parsing and printing of the limit are tested separately. Real
 * waiting is kept short by limits of half a second or less.
 */
#include "web/fetch_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/harness.h"
#include "web/get_page.h"
#include "web/hostile_servers.h"

namespace infobot {
namespace {

using namespace std::chrono_literals;
using test_support::DrippingServer;
using test_support::Harness;
using test_support::Lines;
using test_support::SilentServer;
using test_support::UnacceptingServer;

// The slow limits of a real run, with a total limit short enough for a test.
constexpr FetchLimits kShortTotal{60'000ms, 30s, 1 << 20, 500ms};
// Far above any limit under test: a fetch that takes this long was not cut at all.
constexpr auto kHung = 20s;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(FetchLimit, EveryFetchEndsWithinTheTotalLimit) {
    DrippingServer dripping;
    SilentServer silent;
    UnacceptingServer unaccepting;
    const struct Case {
        const char* name;
        std::string host;
    } cases[] = {
        {"drips a byte a quarter second", dripping.host()},
        {"accepts and never answers", silent.host()},
        {"never accepts", unaccepting.host()},
    };
    // The other two time limits in kShortTotal, 60 s and 30 s, are both longer than kHung, so a
    // fetch that ended only through one of them would fail the test.
    CurlFetcher fetcher(kShortTotal);
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fetcher.GetPage("http://" + c.host + "/"), "") << c.name;
        // GetPage runs under the fetcher's own 500 ms; this call brings a shorter limit, and the
        // error text must name that one.
        const FetchResult result = fetcher.Fetch("http://" + c.host + "/", {300ms, "infobot"});
        EXPECT_EQ(result.body, "") << c.name;
        EXPECT_TRUE(Contains(result.error, "300 ms")) << c.name << ": " << result.error;
        // One clock covers both fetches of a case.
        EXPECT_LT(std::chrono::steady_clock::now() - start, kHung) << c.name;
    }
}

// A fetcher that takes a set time per page (without waiting for it) and remembers the
// limits it was given.
class ClockedPages final : public PageFetcher {
public:
    // Records nothing. The limits expected below include those of GetPage calls, so the budgeted
    // fetcher has to route them through Fetch.
    std::string GetPage(const std::string&) override { return {}; }
    FetchResult Fetch(const std::string&, const FetchOptions& options) override {
        limits.push_back(options.time_limit);
        FetchResult result;
        // A page cannot spend more than it was allowed. One that takes exactly its limit counts as
        // cut off, which is how 5 s against 5 s uses up the whole budget below.
        result.spent = std::min(takes, options.time_limit);
        if (takes >= options.time_limit)
            result.error = "ran out of time";
        else
            result.body = "page";
        return result;
    }
    std::chrono::milliseconds takes{0};
    std::vector<std::chrono::milliseconds> limits;
};

// With 5 s to share and 1 s per page, the fetches are given 5, 4 and 3 s. When the first page
// takes all 5 s, the other two never reach the inner fetcher, and each of the three leaves a
// warning.
TEST(FetchLimit, TheFetchesOfOneCommandShareOneBudget) {
    const struct Case {
        const char* name;
        std::chrono::milliseconds takes;
        std::vector<std::chrono::milliseconds> limits;  // given to the fetches made
        std::size_t log_lines;
    } cases[] = {
        {"quick pages leave time for the next", 1'000ms, {5'000ms, 4'000ms, 3'000ms}, 0},
        {"a page that runs out the clock leaves none", 5'000ms, {5'000ms}, 3},
    };
    for (const Case& c : cases) {
        ClockedPages pages;
        pages.takes = c.takes;
        Lines log;
        BudgetedFetcher fetcher(
            pages, 5'000ms,
            [&](std::string_view line) {
                // Debug lines are left out so that the expected counts cover the other lines only.
                if (!line.starts_with("debug: ")) log.emplace_back(line);
            },
            "definition");
        fetcher.GetPage("http://one.test/a");
        fetcher.GetPage("http://two.test/b");
        // Asks for 60 s but is given what is left of the budget, 3 s in the first case.
        fetcher.Fetch("http://three.test/c", {60'000ms, ""});
        EXPECT_EQ(pages.limits, c.limits) << c.name;
        // Stops the test on a wrong count, before the lines are read by index.
        ASSERT_EQ(log.size(), c.log_lines) << c.name;
        if (c.log_lines == 3) {
            EXPECT_EQ(log[0], "warning: definition: one.test: ran out of time");
            EXPECT_EQ(log[1],
                      "warning: definition: two.test: not fetched: the time for this command is "
                      "used up");
        }
    }
}

TEST(FetchLimit, TheLimitIsASettingInSeconds) {
    const struct Case {
        const char* text;
        std::optional<std::chrono::milliseconds> limit;
    } cases[] = {
        {"20", 20'000ms}, {" 2.5 ", 2'500ms}, {"0.0001", 1ms}, {"3600", 3'600'000ms},
        {"0", {}},        {"-1", {}},         {"3601", {}},    {"", {}},
        {"ten", {}},      {"5s", {}},         {"1e3", {}},     {"nan", {}},
    };
    // Spaces around the number are allowed, exponents and units are not. 0.0001 s is a tenth of a
    // millisecond and comes out as 1 ms, so a limit above zero does not turn into none. 3600 is
    // the largest value accepted.
    for (const Case& c : cases) EXPECT_EQ(ParseFetchSeconds(c.text), c.limit) << c.text;
    EXPECT_EQ(DurationText(20'000ms), "20 s");
    EXPECT_EQ(DurationText(1'500ms), "1.5 s");
    EXPECT_EQ(DurationText(250ms), "250 ms");
}

// The commands against hostile servers, through the whole bot: each ends with its
// usual answer for a page that did not come, and the log says why.
TEST(FetchLimit, CommandsEndWithTheirNoPageAnswer) {
    DrippingServer dripping;
    SilentServer silent;
    UnacceptingServer unaccepting;
    CurlFetcher web(kShortTotal);
    test_support::HarnessOptions options;
    // The harness gets a pointer, so the fetcher is declared before it and is destroyed after it.
    options.fetcher = &web;
    Harness h(options);
    h.AddMember("Bobby", "Bob,");
    // 0.4 s is below the 500 ms of the fetcher itself, so the setting decides, and the log must
    // say 400 ms.
    h.settings().Set("fetch_total_seconds", "0.4");
    for (const char* key :
         {"weather_source", "dictionary_source", "dictionary2_source", "thesaurus_source"}) {
        h.settings().Set(key, "page");
    }
    const struct Case {
        const char* line;
        const char* host_setting;
        std::string host;
        Lines replies;
        const char* logged;  // the start of the log line
    } cases[] = {
        {".weather 10001",
         "weather_host",
         silent.host(),
         {"Bob, the weather service did not answer."},
         "weather: "},
        {".definition apple", "dictionary_host", dripping.host(), {}, "definition: "},
        {".synonyms happy", "thesaurus_host", unaccepting.host(), {}, "synonyms: "},
        {".name Emily", "names_host", dripping.host(), {}, "name: "},
    };
    for (const Case& c : cases) {
        h.settings().Set(c.host_setting, c.host);
        // Drops the lines of the previous command, since the count and the positions below are
        // those of one command.
        h.log.clear();
        const auto start = std::chrono::steady_clock::now();
        h.Say("Bob", c.line);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kHung) << c.line;
        // An empty list means the bot says nothing: of these four commands only the weather one
        // answers when its page does not come.
        EXPECT_EQ(h.Replies(), c.replies) << c.line;
        ASSERT_EQ(h.log.size(), 2u) << c.line;
        EXPECT_EQ(h.log[0], "warning: " + std::string(c.logged) + c.host +
                                ": no complete answer within the limit of 400 ms")
            << c.line;
        // The whole address, with what was said, only for a verbose log.
        EXPECT_TRUE(h.log[1].starts_with("debug: " + std::string(c.logged) + "the address was "))
            << h.log[1];
    }
    // A setting that is not a number does not stop the command: a warning comes first in the log
    // and 20 s is used. The host is a loopback port where a listener is unlikely, so the fetch
    // should fail at once rather than wait that long.
    h.settings().Set("fetch_total_seconds", "soon");
    h.settings().Set("dictionary_host", "127.0.0.1:1");
    h.log.clear();
    h.Say("Bob", ".definition apple");
    ASSERT_FALSE(h.log.empty());
    EXPECT_EQ(
        h.log[0],
        "warning: fetch_total_seconds: \"soon\" is not a number of seconds above 0 and up to 3600; "
        "using 20 s");
}

}  // namespace
}  // namespace infobot
