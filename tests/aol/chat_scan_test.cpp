#include "aol/chat_scan.h"

#include <gtest/gtest.h>

#include "client/local_room.h"
#include "client/sim_client.h"
#include "desktop/chat_view.h"
#include "support/fake_clock.h"
#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;

std::string HelpReply(Harness& h, const std::string& who) {
    return "[<a href=\"" + h.settings().Get("commands_page") + "\">" + who +
           " click here for list of commands</a>]";
}

// A few members take turns (a crowd of new names would make the people list the cost).
constexpr int kSpeakers = 10;

void AddSpeakers(Harness& h) {
    for (int i = 0; i < kSpeakers; ++i) {
        const std::string name = "M" + std::to_string(i);
        h.AddMember(name, name + ",");
    }
}

// Says ".whois W<i>" from one of the speakers; returns the answer the bot owes it.
std::string Ask(Harness& h, int i) {
    const std::string wanted = "W" + std::to_string(i);
    h.room().SayAs("M" + std::to_string(i % kSpeakers), ".whois " + wanted);
    return wanted + ", is not a member.";
}

// Far more lines than the client shows arrive while one handler blocks in a lookup: every
// one of them, commands and arrivals alike, is still handled, in room order.
TEST(ChatScan, NoLineIsLostWhileAHandlerBlocks) {
    Harness h;
    h.AddMember("Bob", "Bob,");
    AddSpeakers(h);
    constexpr int kLines = 3000;
    Lines expected;
    h.pages().while_fetching = [&](const std::string&) {
        for (int i = 0; i < kLines; ++i) {
            if (i % 20 == 0) {
                const std::string who = "P" + std::to_string(i);
                h.room().Enter(who);
                expected.push_back(who + " type \".handle \" and your handle(name)");
            } else {
                expected.push_back(Ask(h, i));
            }
        }
    };
    h.Say("Bob", ".weather 10001");
    Lines replies = h.Replies();
    ASSERT_FALSE(replies.empty());
    replies.erase(replies.begin());  // the weather answer
    EXPECT_EQ(replies, expected);
    EXPECT_GT(h.client().transcript().size(), 0u);
    EXPECT_LE(h.client().transcript().size(), client::SimClient::kScrollback);
    for (const std::string& line : h.log) EXPECT_EQ(line.find("lost"), std::string::npos);
}

TEST(ChatScan, FiveThousandCommandsBackToBackAreAllAnswered) {
    Harness h;
    AddSpeakers(h);
    Lines expected;
    for (int i = 0; i < 5000; ++i) expected.push_back(Ask(h, i));
    h.Settle();
    EXPECT_EQ(h.Replies(), expected);
    for (const std::string& line : h.log) EXPECT_EQ(line.find("lost"), std::string::npos);
}

// Lines said in the room the client leaves, but not yet read, still reach the bot.
TEST(ChatScan, UnreadLinesSurviveARoomChange) {
    Harness h;
    h.AddMember("Boss", "Boss,")[kOP] = "by zorv";
    h.pages().while_fetching = [&](const std::string&) {
        h.room().SayAs("Ann", ".help");
        h.room().SayAs("Boss", ".pr hideout");
        h.room().SayAs("Carl", ".help");
    };
    h.Say("Boss", ".weather 10001");
    EXPECT_EQ(h.room().CurrentRoom(), "hideout");
    Lines replies = h.Replies();
    ASSERT_FALSE(replies.empty());
    replies.erase(replies.begin());
    EXPECT_EQ(replies, (Lines{HelpReply(h, "Ann"), HelpReply(h, "Carl")}));
}

// Only past the client's (large) bound can lines go unread; the operator's log says how many,
// and the scan catches up from the oldest line still held: that one and every later one are
// handled, in order.
TEST(ChatScan, LinesLostPastTheClientsBoundAreLoggedAndTheScanCatchesUp) {
    Harness h;
    constexpr std::size_t kLines = client::SimClient::kMaxHeld + 7;
    for (std::size_t i = 0; i < kLines; ++i) {
        // The 7th line asks and is lost; the 8th, the first one held, asks and is answered.
        const bool asks = i == 6 || i == 7 || i == kLines - 1;
        h.room().SayAs(i == 7 ? "Bea" : i == 6 ? "Ann" : "Carl", asks ? ".help" : "hi");
    }
    h.Settle();
    EXPECT_EQ(h.client().dropped_unread(), 7u);
    EXPECT_EQ(h.log,
              Lines{"warning: chat scan: 7 lines of the room were lost before they could be read"});
    EXPECT_EQ(h.Replies(), (Lines{HelpReply(h, "Bea"), HelpReply(h, "Carl")}));
}

TEST(ChatScan, LinesThatArriveDuringAReplyWaitTheirTurn) {
    Harness h;
    // While the first reply is being typed, two more lines arrive. The pump inside the reply
    // runs the scan's timer, and that scan leaves them in the transcript; each is handled
    // after the one before it is done, so the replies keep the order of the questions.
    bool injected = false;
    const auto timer = h.desktop().SetTimer([&] {
        if (injected || h.client().transcript().empty()) return;
        injected = true;
        h.room().SayAs("Carol", ".help");
        h.room().SayAs("Dave", ".HELP ");
    });
    h.Say("Bob", ".help");
    h.desktop().KillTimer(timer);
    const std::string page = h.settings().Get("commands_page");
    const auto help = [&](const char* who) {
        return "[<a href=\"" + page + "\">" + who + " click here for list of commands</a>]";
    };
    EXPECT_EQ(h.Replies(), (Lines{help("Bob"), help("Carol"), help("Dave")}));
}

// A desktop on which the reader's CV_SETREADINDEX reaches the view only at the next pump, as
// a posted message does on Windows.
class LateReadIndexDesktop final : public desktop::Desktop {
public:
    explicit LateReadIndexDesktop(desktop::SimDesktop& real) : real_(real) {}
    Hwnd FindWindowEx(Hwnd parent, Hwnd after, std::string_view class_name) override {
        return real_.FindWindowEx(parent, after, class_name);
    }
    desktop::LResult SendMessage(Hwnd window, std::uint32_t message, desktop::WParam wparam,
                                 desktop::LParam lparam) override {
        if (message != desktop::CV_SETREADINDEX) {
            return real_.SendMessage(window, message, wparam, lparam);
        }
        real_.Post([this, window, wparam, lparam] {
            real_.SendMessage(window, desktop::CV_SETREADINDEX, wparam, lparam);
        });
        return 1;
    }
    int GetWindowTextLength(Hwnd window) override { return real_.GetWindowTextLength(window); }
    int GetWindowText(Hwnd window, char* buffer, int size) override {
        return real_.GetWindowText(window, buffer, size);
    }
    std::uint32_t GetWindowThreadProcessId(Hwnd window, desktop::ProcessId* id) override {
        return real_.GetWindowThreadProcessId(window, id);
    }
    desktop::ProcessHandle OpenProcess(std::uint32_t access, bool inherit,
                                       desktop::ProcessId id) override {
        return real_.OpenProcess(access, inherit, id);
    }
    bool ReadProcessMemory(desktop::ProcessHandle process, std::uint64_t address, void* buffer,
                           std::size_t size, std::size_t* read) override {
        return real_.ReadProcessMemory(process, address, buffer, size, read);
    }
    bool CloseHandle(desktop::ProcessHandle handle) override { return real_.CloseHandle(handle); }
    void Pump() override { real_.Pump(); }
    desktop::TimerId SetTimer(std::function<void()> tick) override {
        return real_.SetTimer(std::move(tick));
    }
    void KillTimer(desktop::TimerId id) override { real_.KillTimer(id); }

private:
    desktop::SimDesktop& real_;
};

// The view may hear what the scan has read only after the line that leads the client into
// another room: the new room window still holds that line, and it is not read (and obeyed)
// a second time.
TEST(ChatScan, TheLineThatLedToAnotherRoomIsReadOnceWhenTheViewHearsLate) {
    desktop::SimDesktop real;
    LateReadIndexDesktop desk(real);
    client::LocalRoom room("Lobby");
    client::SimClient client(real, room);
    client.SignOn("InfoBot");
    test_support::FakeClock clock;
    Aol aol(desk, clock, 0);
    Lines seen;
    ChatScan scan(aol, [&](const std::string& sender, const std::string& text) {
        seen.push_back(sender + ": " + text);
        if (text == "to the hideout") aol.GoPrivateRoom("hideout");
    });
    scan.Start();
    room.SayAs("Bob", "to the hideout");
    desk.Pump();
    ASSERT_EQ(room.CurrentRoom(), "hideout");
    room.SayAs("Carol", "here");
    desk.Pump();
    desk.Pump();
    EXPECT_EQ(seen, (Lines{"Bob: to the hideout", "Carol: here"}));
}

}  // namespace
}  // namespace infobot
