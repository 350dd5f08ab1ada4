/*
 * Checks what .seen tells about a member: how long ago and in which room. The fixture writes Bob's
 * seen cell, a time and a room with a bar between them, sets the clock, lets Ann ask and compares
 * the reply. One test lets an arrival write the cell instead, which ties the writer's form to the
 * reader's. The others cover unreadable cells, unknown handles and a sender found in two rows.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;

// Adds in whole seconds on the serial scale, so the result carries over into minutes, hours and
// days by itself.
DateTime After(const DateTime& t, long long seconds) {
    return FromSerialSeconds(SerialSeconds(t) + seconds);
}

// Ann (row 0) asks about Bob (row 1).
class LastSeenTest : public ::testing::Test {
protected:
    LastSeenTest() {
        h.AddMember("Ann", "Ann,");
        h.AddMember("Bob", "bob1,");
    }
    // Looks the row up by number, so Bob has to be added second; members added later do not move
    // him.
    RowEdit bob() { return h.Edit(1); }

    // Asks ".seen bob" at now about a Bob last seen at then in "Lobby 12".
    Lines SeenAt(const DateTime& then, const DateTime& now) {
        bob()[kSeen] = FormatDateTime(then) + "|Lobby 12";
        // The clock is set anew for each question, since the span is measured from the cell's time
        // to the clock's.
        h.clock().Set(now);
        h.Say("Ann", ".seen bob");
        return h.Replies();
    }

    Harness h;
};

TEST_F(LastSeenTest, TheSpanIsToldInYearsDaysHoursMinutesAndSeconds) {
    constexpr DateTime kThen{2004, 3, 7, 10, 0, 0};
    constexpr long long kHour = 3600;
    constexpr long long kDay = 86400;
    // A year counts as 365 days. From 1/1/2005 23:59 to 1/1/2006 00:01 there are 365 midnights,
    // hence 1 year, but only 364 full days and 2 minutes have passed, hence the 364 days beside
    // it. From 1/1/2003 to 3/11/2005 it is 800 days: 2 years of 365 and 70 left over.
    struct Case {
        DateTime then;
        DateTime now;
        const char* span;
    } const cases[] = {
        {kThen, {2004, 3, 8, 12, 30, 5}, "1 day, 2 hours, 30 minutes, 5 seconds"},
        {kThen, kThen, ""},
        {kThen, After(kThen, kHour), "1 hour"},
        {kThen, After(kThen, 60), "1 minute"},
        {kThen, After(kThen, 1), "1 second"},
        {kThen, After(kThen, kHour + 5), "1 hour, 5 seconds"},
        {kThen, After(kThen, 2 * kDay + 2 * 60), "2 days, 2 minutes"},
        // Years count midnights, days count elapsed seconds: the two overlap.
        {{2005, 1, 1, 23, 59, 0}, {2006, 1, 1, 0, 1, 0}, "1 year, 364 days, 2 minutes"},
        {{2005, 1, 1, 8, 0, 0}, {2006, 1, 1, 8, 0, 0}, "1 year"},
        {{2003, 1, 1, 8, 0, 0}, {2005, 3, 11, 8, 0, 0}, "2 years, 70 days"},
        // A time in the future (the clock was set back) gives negative parts, all plural.
        {After(kThen, 30), kThen, "-30 seconds"},
        {After(kThen, kHour + 1), kThen, "-1 hours, -1 seconds"},
        // Leap days are calendar days.
        {{2004, 2, 28, 23, 0, 0}, {2004, 3, 1, 1, 0, 0}, "1 day, 2 hours"},
    };
    for (const Case& c : cases) {
        // Parts that are zero are left out. When nothing is left, as for two equal times, the
        // reply has two blanks before "ago."
        const std::string expected =
            std::string("I saw bob in PR <b>Lobby 12</b>, ") + c.span + " ago.";
        EXPECT_EQ(SeenAt(c.then, c.now), Lines{expected})
            << FormatDateTime(c.then) << " to " << FormatDateTime(c.now);
    }
}

TEST_F(LastSeenTest, TheReplyNamesTheHandleAsAskedAndTheRoomAfterTheFirstBar) {
    h.clock().Set({2004, 3, 7, 10, 0, 5});
    bob()[kSeen] = "3/7/2004 10:00:00 AM|Room|With Bars";
    // Case does not matter for finding Ann or Bob, but the reply repeats the handle as she typed
    // it.
    h.Say("ann", ".SEEN BOB");
    EXPECT_EQ(h.Replies(), Lines{"I saw BOB in PR <b>Room|With Bars</b>, 5 seconds ago."});

    h.clock().Set({2004, 3, 7, 10, 0, 5});
    bob()[kSeen] = "3/7/2004 10:00:00 AM|";  // no chat room was open
    h.Say("Ann", ".seen bob");
    EXPECT_EQ(h.Replies(), Lines{"I saw bob in PR <b></b>, 5 seconds ago."});
}

TEST_F(LastSeenTest, ReadsTheSeenTextThatArrivalsWrite) {
    h.clock().Set({2004, 3, 7, 23, 59, 50});
    // "Bob 1" is the screen name "bob1" of Bob's row, blanks and case aside, so this arrival
    // writes his seen cell.
    h.Enter("Bob 1");
    h.Replies();
    // Seventy seconds later and past midnight: the date changes, yet the span is 1 minute, 10
    // seconds and no day.
    h.clock().Set({2004, 3, 8, 0, 1, 0});
    h.Say("Ann", ".seen Bob");
    EXPECT_EQ(h.Replies(), Lines{"I saw Bob in PR <b>Lobby</b>, 1 minute, 10 seconds ago."});
}

TEST_F(LastSeenTest, UnreadableSeenCellsAnswerNothing) {
    const char* const cells[] = {
        "",
        "3/7/2004 10:00:00 AM",  // no bar
        "|Lobby",                // no time
        "yesterday|Lobby",
        "13/7/2004 10:00:00 AM|Lobby",  // no thirteenth month
        "2/30/2004 10:00:00 AM|Lobby",
        "3/7/2004 22:00:00|Lobby",  // not the form the bot writes
        "3/7/2004 10:00:00 AM extra|Lobby",
    };
    h.clock().Set({2004, 3, 7, 12, 0, 0});
    for (const char* cell : cells) {
        bob()[kSeen] = cell;
        h.Say("Ann", ".seen bob");
        // Ann and the handle are both valid here, so the silence is due to the cell alone.
        EXPECT_TRUE(h.Replies().empty()) << cell;
    }
    // Blanks around the time are allowed.
    bob()[kSeen] = " 3/7/2004 11:59:59 AM |Lobby";
    h.Say("Ann", ".seen bob");
    EXPECT_EQ(h.Replies(), Lines{"I saw bob in PR <b>Lobby</b>, 1 second ago."});
}

TEST_F(LastSeenTest, UnknownHandlesAndSenders) {
    bob()[kSeen] = "3/7/2004 10:00:00 AM|Lobby";
    h.clock().Set({2004, 3, 7, 10, 0, 0});
    struct Case {
        const char* sender;
        const char* line;
        Lines replies;
    } const cases[] = {
        {"Ann", ".seen nobody", {"[nobody, is an invalid handle.]"}},
        {"Ann", ".seen  bob", {"[ bob, is an invalid handle.]"}},  // the handle keeps its blank
        {"Ann", ".seen bo", {"[bo, is an invalid handle.]"}},      // whole handles only
        {"Ann", ".seen", {}},                                      // not the command
        {"Stranger", ".seen bob", {}},                             // members only
        {"Stranger", ".seen nobody", {}},
    };
    // The stranger gets no answer even for an unknown handle, so the sender's row is required
    // before the handle is reported as invalid.
    for (const Case& c : cases) {
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Replies(), c.replies) << c.sender << " " << c.line;
    }
}

TEST_F(LastSeenTest, ASenderInTwoRowsIsAnsweredOnceForEachUnknownHandle) {
    // Ann's name now stands in two rows, the first and this third one, and the command is tried
    // for each row that holds the sender.
    h.AddMember("Annie", "Other,ann,");
    bob()[kSeen] = "3/7/2004 10:00:00 AM|Lobby";
    h.clock().Set({2004, 3, 7, 10, 0, 0});
    h.Say("Ann", ".seen nobody");
    // An unknown handle does not end the command, so both of Ann's rows report it.
    EXPECT_EQ(h.Replies(),
              (Lines{"[nobody, is an invalid handle.]", "[nobody, is an invalid handle.]"}));
    h.clock().Set({2004, 3, 7, 10, 0, 0});
    h.Say("Ann", ".seen bob");
    // A handle that is found ends the command at the first of her rows, so there is one reply. The
    // clock equals the cell's time, which leaves the span empty.
    EXPECT_EQ(h.Replies(), Lines{"I saw bob in PR <b>Lobby</b>,  ago."});
    bob()[kSeen] = "garbage";
    h.Say("Ann", ".seen bob");  // an unreadable cell ends the command too
    EXPECT_TRUE(h.Replies().empty());
}

}  // namespace
}  // namespace infobot
