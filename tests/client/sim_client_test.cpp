/*
 * Signs a simulated client on to a local room and checks the windows it builds, what Enter does,
 * and which transcript lines it holds for a reader. A line typed into the input box goes to the
 * room and comes back to the client before on_line records it; lines spoken by others take the
 * same way in. The chat view numbers lines from 0 and keeps counting across a room change, so an
 * index still names the same line after older ones have gone.
 */
#include "client/sim_client.h"

#include <gtest/gtest.h>

#include "client/local_room.h"

namespace client {
namespace {

using desktop::Hwnd;

// The desktop and the room are declared before the client because members are built in that order
// and destroyed in reverse, and the client is built from both.
struct Fixture : ::testing::Test {
    desktop::SimDesktop desk;
    LocalRoom room{"Lobby 12"};
    SimClient client{desk, room};
    std::vector<std::string> shown;

    void SetUp() override {
        client.on_line = [this](const std::string& s, const std::string& t) {
            shown.push_back(s + ": " + t);
        };
        client.SignOn("Info Bot");
    }
    std::vector<std::string> ClassesOf(Hwnd parent) {
        std::vector<std::string> out;
        for (const Hwnd child : desk.Children(parent)) out.push_back(desk.ClassName(child));
        return out;
    }
};

TEST_F(Fixture, BuildsTheWindowTreeTheBridgeExpects) {
    const Hwnd frame = desktop::FindWindow(desk, "aol frame25");
    ASSERT_NE(frame, 0u);
    const Hwnd mdi = desk.FindWindowEx(frame, 0, "mdiclient");
    const Hwnd first = desk.FindWindowEx(mdi, 0, "aol child");
    EXPECT_EQ(first, client.chat_window());
    EXPECT_EQ(desk.Title(first), "Lobby 12");
    const auto classes = ClassesOf(first);
    ASSERT_GE(classes.size(), 4u);
    EXPECT_EQ(classes[0], "RICHCNTL");
    EXPECT_EQ(std::count(classes.begin(), classes.end(), "_AOL_Icon"), 14);
    EXPECT_EQ(std::count(classes.begin(), classes.end(), "_AOL_Listbox"), 1);
    EXPECT_EQ(std::count(classes.begin(), classes.end(), "_AOL_Static"), 1);
    // Searching on from the chat window gives the next "aol child". The welcome window must come
    // after it, or the first search would take the welcome window for the room.
    const Hwnd welcome = desk.FindWindowEx(mdi, first, "aol child");
    EXPECT_EQ(desk.Title(welcome), "Welcome, Info Bot!");
    // Walks down one nesting level per class name: each window found is the parent for the next
    // search. The ASSERT stops at the first missing level, before 0 is used as a parent.
    Hwnd box = frame;
    for (const char* cls : {"AOL Toolbar", "_AOL_Toolbar", "_AOL_Combobox", "Edit"}) {
        box = desk.FindWindowEx(box, 0, cls);
        ASSERT_NE(box, 0u) << cls;
    }
    EXPECT_EQ(box, client.keyword_box());
}

TEST_F(Fixture, EnterSendsTheInputBoxToTheRoomAndEmptiesIt) {
    const Hwnd box = client.input_box();
    desk.SendMessage(box, desktop::WM_SETTEXT, 0, reinterpret_cast<desktop::LParam>("hello all"));
    EXPECT_EQ(desk.SendMessage(box, desktop::WM_GETTEXTLENGTH, 0, 0), 9);
    desk.SendMessage(box, desktop::WM_CHAR, 13, 0);
    EXPECT_EQ(desk.SendMessage(box, desktop::WM_GETTEXTLENGTH, 0, 0), 0);
    room.Enter("Bob");
    room.SayAs("Bob", "hi");
    room.Leave("Bob");
    EXPECT_EQ(shown, (std::vector<std::string>{"Info Bot: hello all",
                                               "OnlineHost: Bob has entered the room.", "Bob: hi",
                                               "OnlineHost: Bob has left the room."}));
}

TEST_F(Fixture, APersonWhoSpeaksIsInTheRoomAndCanLeave) {
    // Speaking adds Bob to the people without an arrival line, which is why shown starts with his
    // words.
    room.SayAs("Bob", "hi");
    EXPECT_EQ(client.people(), (std::vector<std::string>{"Info Bot", "Bob"}));
    room.Enter("Bob");  // already there: no second arrival
    room.Leave("Bob");
    room.Leave("Bob");  // gone: no second departure
    EXPECT_EQ(shown, (std::vector<std::string>{"Bob: hi", "OnlineHost: Bob has left the room."}));
    EXPECT_EQ(client.people(), (std::vector<std::string>{"Info Bot"}));
}

TEST_F(Fixture, TranscriptViewHandsOutLinesByIndex) {
    const Hwnd view = desk.FindWindowEx(client.chat_window(), 0, desktop::kChatViewClass);
    room.SayAs("Bob", "one");
    room.SayAs("Bob", "two");
    EXPECT_EQ(desk.SendMessage(view, desktop::CV_GETNEXTINDEX, 0, 0), 2);
    desktop::ChatViewLine line;
    ASSERT_EQ(
        desk.SendMessage(view, desktop::CV_GETLINE, 1, reinterpret_cast<desktop::LParam>(&line)),
        1);
    EXPECT_EQ(line.text, "two");
    EXPECT_EQ(
        desk.SendMessage(view, desktop::CV_GETLINE, 2, reinterpret_cast<desktop::LParam>(&line)),
        0);
}

// The view keeps every line its reader has not read (up to a large bound), and only the
// latest kScrollback of the lines read.
TEST_F(Fixture, TranscriptViewKeepsUnreadLinesForItsReader) {
    const Hwnd view = desk.FindWindowEx(client.chat_window(), 0, desktop::kChatViewClass);
    const auto first = [&] { return desk.SendMessage(view, desktop::CV_GETFIRSTINDEX, 0, 0); };
    const auto say = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) room.SayAs("Bob", "line");
    };
    constexpr auto kShown = SimClient::kScrollback;

    say(kShown + 10);  // nobody reads: the view keeps what it shows
    EXPECT_EQ(first(), 10);
    desktop::ChatViewLine line;
    EXPECT_EQ(
        desk.SendMessage(view, desktop::CV_GETLINE, 9, reinterpret_cast<desktop::LParam>(&line)),
        desktop::CV_LINEGONE);
    desk.SendMessage(view, desktop::CV_SETREADINDEX, 20, 1);
    say(kShown);
    EXPECT_EQ(first(), 20);  // line 20 on is unread
    EXPECT_EQ(client.transcript().size(), 2 * kShown - 10);
    desk.SendMessage(view, desktop::CV_SETREADINDEX, 2 * kShown, 1);
    EXPECT_EQ(first(), 10 + kShown);  // read lines shrink back to what the view shows
    EXPECT_EQ(client.transcript().size(), kShown);

    // A new room window keeps the unread lines, and only those.
    room.Join("Hideout");
    // The join gives the client a new chat window, so the view must be looked up again; view and
    // the first lambda still refer to the old one.
    const Hwnd new_view = desk.FindWindowEx(client.chat_window(), 0, desktop::kChatViewClass);
    EXPECT_EQ(desk.SendMessage(new_view, desktop::CV_GETFIRSTINDEX, 0, 0), 2 * kShown);
    EXPECT_EQ(client.transcript().size(), 10u);

    // Past the bound the oldest unread lines go, and are counted.
    say(SimClient::kMaxHeld + 5);
    // The 10 unread lines held plus kMaxHeld + 5 new ones are 15 over the bound, so 15 go and the
    // first index moves up by 15 from 2 * kScrollback.
    EXPECT_EQ(client.transcript().size(), SimClient::kMaxHeld);
    EXPECT_EQ(client.dropped_unread(), 15u);
    EXPECT_EQ(desk.SendMessage(new_view, desktop::CV_GETFIRSTINDEX, 0, 0), 2 * kShown + 15);

    // A reader that stops reading leaves the view to its usual scrollback.
    desk.SendMessage(new_view, desktop::CV_SETREADINDEX, 2 * kShown, 0);
    EXPECT_EQ(client.transcript().size(), kShown);
}

}  // namespace
}  // namespace client
