/*
 * Checks that date text and date values convert both ways, and that a date survives the trip
 * through serial seconds. Parsing must report malformed text by returning false.
 */
#include "common/clock.h"

#include <gtest/gtest.h>

#include "support/printers.h"

namespace infobot {
namespace {

TEST(DateText, WritesAndReadsTheOneFixedForm) {
    struct Case {
        DateTime t;
        const char* text;
    } const cases[] = {
        {{2003, 12, 14, 21, 5, 7}, "12/14/2003 9:05:07 PM"},
        {{2004, 1, 2, 0, 0, 0}, "1/2/2004 12:00:00 AM"},
        {{2004, 1, 2, 12, 30, 59}, "1/2/2004 12:30:59 PM"},
    };
    // Midnight is written as 12 AM and half past noon stays 12 PM, while hour 21 becomes 9 PM.
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime(c.t), c.text);
        DateTime back;
        ASSERT_TRUE(ParseDateTime(c.text, back)) << c.text;
        EXPECT_EQ(back, c.t);
    }
    DateTime ignored;
    for (const char* bad : {"", "13/1/2003 1:00:00 PM", "2/30/2003 1:00:00 PM", "1/1/2003 1:00:00",
                            "1/1/2003 13:00:00 PM", "x"}) {
        EXPECT_FALSE(ParseDateTime(bad, ignored)) << bad;
    }
}

TEST(DateText, SerialSecondsRoundTrip) {
    const DateTime t{2000, 2, 29, 23, 59, 59};
    EXPECT_EQ(FromSerialSeconds(SerialSeconds(t)), t);
    // Seconds count from the start of 1970, so one day later gives 24 * 3600.
    EXPECT_EQ(SerialSeconds({1970, 1, 2, 0, 0, 0}), 86400);
}

}  // namespace
}  // namespace infobot
