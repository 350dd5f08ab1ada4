// Recognising the echo of the lines the bot said: a line shows once its last piece is back,
// a refused piece is dropped, a lost connection forgets what was waiting.

#include "client/echo_tracker.h"

#include <gtest/gtest.h>

namespace {

TEST(EchoTracker, ShowsALineWhenItsLastPieceComesBack) {
    client::EchoTracker echo;
    EXPECT_FALSE(echo.Awaiting());
    echo.Sent("");  // a long line in two pieces
    echo.Sent("the long line");
    echo.Sent("short");
    EXPECT_TRUE(echo.Awaiting());
    EXPECT_EQ(echo.Echoed(), "");
    EXPECT_EQ(echo.Echoed(), "the long line");
    EXPECT_EQ(echo.Echoed(), "short");
    EXPECT_FALSE(echo.Awaiting());
    EXPECT_EQ(echo.Echoed(), "");  // nothing awaited: nothing to show
}

TEST(EchoTracker, ARefusedPieceNeverComesBack) {
    client::EchoTracker echo;
    echo.Sent("refused line");
    echo.Sent("next line");
    echo.Refused();
    EXPECT_EQ(echo.Echoed(), "next line");
    echo.Refused();  // nothing waiting: no harm
    EXPECT_FALSE(echo.Awaiting());
}

TEST(EchoTracker, ALostConnectionForgetsWhatWasWaiting) {
    client::EchoTracker echo;
    echo.Sent("gone");
    echo.Clear();
    EXPECT_FALSE(echo.Awaiting());
    echo.Sent("after");
    EXPECT_EQ(echo.Echoed(), "after");
}

}  // namespace
