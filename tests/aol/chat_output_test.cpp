/*
 * Drives the chat-sending code against a simulated desktop, client and clock, and checks what
 * reaches the room, how long calls take and which window is picked. Each test builds its own
 * Harness, so windows, clock and transcript start fresh. Sending tests call ChatSend, then Settle
 * before reading the replies or transcript. Timing tests read the harness clock on both sides of a
 * call.
 */
#include <gtest/gtest.h>

#include "common/text.h"
#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(ChatSend, WrapsAndSplitsLongReplies) {
    const std::string open(kOpenTag);
    const std::string close(kCloseTag);
    // The tags add 43 + 24 = 67 characters to each wrapped line.
    ASSERT_EQ(CharCount(open), 43u);
    ASSERT_EQ(CharCount(close), 24u);
    std::string two_thousand;
    // The cycling alphabet exposes a split at the wrong place: 1860 % 26 is 14, so the second
    // piece must begin with 'o'.
    for (int i = 0; i < 2000; ++i) two_thousand.push_back(static_cast<char>('a' + i % 26));
    std::string long_one = two_thousand + Repeat('z', 200);

    // Text of 232 characters goes out bare and 233 gets tags. Longer text is cut at 1860. The
    // 140-character tail makes 207 with tags, within 232, but a 340-character tail makes 407 and
    // is expected with the tags doubled.
    struct Case {
        std::string text;
        Lines sent;
    } const cases[] = {
        {Repeat('x', 232), {Repeat('x', 232)}},
        {Repeat('x', 233), {open + Repeat('x', 233) + close}},
        {two_thousand,
         {open + two_thousand.substr(0, 1860) + close, open + two_thousand.substr(1860) + close}},
        {long_one,
         {open + long_one.substr(0, 1860) + close,
          open + open + long_one.substr(1860) + close + close}},
        // Lengths count characters, not bytes: 232 two-byte characters are not wrapped.
        {[] {
             std::string s;
             for (int i = 0; i < 232; ++i) s += "é";
             return s;
         }(),
         {[] {
             std::string s;
             for (int i = 0; i < 232; ++i) s += "é";
             return s;
         }()}},
    };
    // One harness serves all cases, so Replies must return only the lines since its previous call.
    Harness h;
    for (const Case& c : cases) {
        h.aol().ChatSend(c.text);
        h.Settle();
        EXPECT_EQ(h.Replies(), c.sent) << CharCount(c.text) << " characters";
    }
}

TEST(ChatSend, PausesAboutASecondAfterEachLine) {
    Harness h;
    const double before = h.clock().SecondsSinceMidnight();
    h.aol().ChatSend("one");
    const double after = h.clock().SecondsSinceMidnight();
    EXPECT_GE(after - before, 0.5);
    EXPECT_LE(after - before, 2.5);
}

TEST(ChatSend, WaitsForTheInputBoxToEmpty) {
    Harness h;
    // A person's half-typed text sits in the box; the bot waits until the client sends it.
    h.desktop().SendMessage(h.client().input_box(), desktop::WM_SETTEXT, 0,
                            reinterpret_cast<desktop::LParam>("typed by hand"));
    int pumps = 0;
    // ChatSend blocks while the box is full, so the Enter key (13) has to come from a timer that
    // fires during that wait. Testing for exactly 3 submits the text once.
    const auto timer = h.desktop().SetTimer([&] {
        if (++pumps == 3) h.desktop().SendMessage(h.client().input_box(), desktop::WM_CHAR, 13, 0);
    });
    h.aol().ChatSend("reply");
    h.desktop().KillTimer(timer);
    h.Settle();
    EXPECT_EQ(h.Transcript(), (Lines{"InfoBot: typed by hand", "InfoBot: reply"}));
}

TEST(ChatSend, WithoutAChatRoomSendsNothingAndDoesNotWait) {
    Harness h;
    h.client().Close();
    const double before = h.clock().SecondsSinceMidnight();
    h.aol().ChatSend("lost");
    // The bound is below the 0.5-second minimum expected after a delivered line.
    EXPECT_LT(h.clock().SecondsSinceMidnight() - before, 0.5);
    EXPECT_EQ(h.aol().FindChatRoom(), 0u);
    EXPECT_TRUE(h.Replies().empty());
}

TEST(FindChatRoom, SkipsChildWindowsThatAreNotARoom) {
    Harness h;
    // An instant-message window opens on top of the room.
    auto& desk = h.desktop();
    const auto im = desk.CreateWindow("AOL Child", "IM with Bob", h.client().mdi_client(),
                                      h.client().process());
    desk.CreateWindow("RICHCNTL", "", im, h.client().process());
    desk.BringToTop(im);
    // Confirms the decoy is found first by class, whatever the letter case, so class alone cannot
    // identify the room.
    ASSERT_EQ(desk.FindWindowEx(h.client().mdi_client(), 0, "aol child"), im);
    EXPECT_EQ(h.aol().FindChatRoom(), h.client().chat_window());
    h.aol().ChatSend("still here");
    h.Settle();
    EXPECT_EQ(h.Replies(), (Lines{"still here"}));
}

TEST(Pause, ZeroPumpsOnceAndLongerWaitsSpanMidnight) {
    Harness h;
    int pumps = 0;
    const auto timer = h.desktop().SetTimer([&] { ++pumps; });
    h.aol().Pause(0);
    EXPECT_EQ(pumps, 1);
    h.clock().Set({2003, 12, 14, 23, 59, 59});
    // Serial seconds include the date; seconds since midnight would drop from 86399 to about 1
    // during this wait.
    const long long start = SerialSeconds(h.clock().Now());
    h.aol().Pause(2);
    const long long waited = SerialSeconds(h.clock().Now()) - start;
    EXPECT_GE(waited, 1);
    EXPECT_LE(waited, 3);
    h.desktop().KillTimer(timer);
}

TEST(WindowText, ReadsTitlesAndInputText) {
    Harness h;
    EXPECT_EQ(h.aol().WindowTitle(h.aol().FindChatRoom()), "Lobby");
    EXPECT_EQ(h.aol().WindowTitle(0), "");
    EXPECT_EQ(h.aol().ReadWindowText(h.client().input_box()), "");
}

}  // namespace
}  // namespace infobot
