/*
 * Checks the lines that a logger writes to a stream and what a fetcher that logs its failures adds
 * to them. A fake clock fixes the time and a string stream collects the output, so whole lines can
 * be compared, time included. The fetch test runs a curl fetcher against a page server started by
 * the test and against a closed port.
 */
#include "app/logger.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/session.h"
#include "irc/irc_support.h"
#include "sample_site/page_server.h"
#include "support/fake_clock.h"

namespace infobot {
namespace {

TEST(Logger, WritesOneLineWithTimeAndLevelAndLeavesDebugToVerbose) {
    struct Case {
        Logger::Style style;
        bool verbose;
        std::string message;
        std::string line;
    };
    using S = Logger::Style;
    // A message without a tag counts as info, so "y" becomes "<6>info: y". A newline inside a
    // message turns into a space, which keeps one message on one line.
    const Case cases[] = {
        {S::kTimestamps, false, "IRC: connected", "2003-12-14 21:05:07 info: IRC: connected\n"},
        {S::kTimestamps, false, Tagged(LogLevel::kError, "cannot save x"),
         "2003-12-14 21:05:07 error: cannot save x\n"},
        {S::kTimestamps, false, Tagged(LogLevel::kWarning, "two\nlines"),
         "2003-12-14 21:05:07 warning: two lines\n"},
        {S::kTimestamps, false, Tagged(LogLevel::kDebug, "Bob: secret"), ""},
        {S::kTimestamps, true, Tagged(LogLevel::kDebug, "Bob: hi"),
         "2003-12-14 21:05:07 debug: Bob: hi\n"},
        // The journal keeps its own time and reads the priority off the line.
        {S::kJournal, false, Tagged(LogLevel::kError, "x"), "<3>error: x\n"},
        {S::kJournal, false, "y", "<6>info: y\n"},
        {S::kJournal, true, Tagged(LogLevel::kDebug, "z"), "<7>debug: z\n"},
    };
    for (const Case& c : cases) {
        // A new clock and stream for each case: the time starts at 21:05:07 again and out holds
        // this case's line alone.
        test_support::FakeClock clock;
        std::ostringstream out;
        Logger log(out, c.style, c.verbose, clock);
        log.Write(c.message);
        EXPECT_EQ(out.str(), c.line) << c.message;
    }
}

TEST(Logger, TheJournalOnlyWhenStandardErrorIsItsStream) {
    std::ostringstream elsewhere;
    ::setenv("JOURNAL_STREAM", "1:1", 1);
    EXPECT_EQ(Logger::StyleFor(elsewhere), Logger::Style::kTimestamps);
    // Standard error here is not the journal's socket.
    EXPECT_EQ(Logger::StyleFor(std::cerr), Logger::Style::kTimestamps);
    ::unsetenv("JOURNAL_STREAM");
}

TEST(LoggedFetcher, LogsWhyAFetchFailedWithoutWhatChatPutInTheAddress) {
    PageServer server([](const PageRequest&) { return PageResponse{404, "gone", "text/html"}; });
    ASSERT_TRUE(server.ok());
    const std::uint16_t closed = irctest::FreePort();
    test_support::FakeClock clock;
    std::ostringstream out;
    Logger log(out, Logger::Style::kTimestamps, false, clock);
    CurlFetcher curl;
    LoggedFetcher fetcher(curl, log);

    // A 404 is logged as a failure, yet its body still reaches the caller. The log names host and
    // port but drops the path and query.
    EXPECT_EQ(fetcher.GetPage("http://" + server.host() + "/word?q=private+words"), "gone");
    EXPECT_EQ(out.str(),
              "2003-12-14 21:05:07 warning: fetch from " + server.host() + " failed: HTTP 404\n");
    // Empties the stream so that the next checks see the next fetch alone.
    out.str("");
    EXPECT_EQ(fetcher.GetPage("http://127.0.0.1:" + std::to_string(closed) + "/w/private"), "");
    EXPECT_NE(
        out.str().find("warning: fetch from 127.0.0.1:" + std::to_string(closed) + " failed: "),
        std::string::npos)
        << out.str();
    // The first letter is left off so that "Connect" and "connect" both match; the rest of the
    // reason is not pinned down.
    EXPECT_NE(out.str().find("onnect"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("private"), std::string::npos) << out.str();
    out.str("");
    fetcher.GetPage("ftp://example.com/x");
    EXPECT_EQ(out.str(),
              "2003-12-14 21:05:07 warning: fetch from example.com failed: not an http "
              "or https address\n");
}

}  // namespace
}  // namespace infobot
