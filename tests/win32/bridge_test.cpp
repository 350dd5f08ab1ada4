// The client bridge on the real window system, beside the Windows test client in its own
// process: window search, text in and out, the people list read from the client's memory,
// the icons, the keyword box and the chat scan.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "aol/aol.h"
#include "aol/chat_scan.h"
#include "client_process.h"
#include "common/clock.h"
#include "desktop/win32_desktop.h"

namespace infobot {
namespace {

using wintest::ClientProcess;
using wintest::PumpUntil;

class Win32Bridge : public ::testing::Test {
protected:
    desktop::Win32Desktop desk;
    SystemClock clock;
    Aol aol{desk, clock, 0};
    ClientProcess client;

    void SetUp() override { ASSERT_TRUE(client.started()); }
};

TEST_F(Win32Bridge, FindsTheClientsWindowsAndReadsTheirTexts) {
    const Hwnd room = aol.FindChatRoom();
    ASSERT_NE(room, 0u);
    EXPECT_EQ(aol.FindRosterRoom(), room);
    EXPECT_EQ(aol.WindowTitle(room), "Lobby");
    EXPECT_EQ(aol.OwnScreenName(), "InfoBot");
    desktop::ProcessId pid = 0;
    desk.GetWindowThreadProcessId(room, &pid);
    EXPECT_EQ(pid, client.process_id());
    const Hwnd ignore = aol.IgnoreButton(), eject = aol.EjectButton();
    EXPECT_NE(ignore, 0u);
    EXPECT_NE(eject, 0u);
    EXPECT_NE(ignore, eject);
}

TEST_F(Win32Bridge, TypesRepliesIntoTheRoomSplitAndWrapped) {
    aol.ChatSend("hello");
    EXPECT_TRUE(client.WaitForLine(desk, "InfoBot: hello"))
        << ::testing::PrintToString(client.Lines());
    aol.ChatSend("hello, wörld");
    EXPECT_TRUE(client.WaitForLine(desk, "InfoBot: hello, wörld"))
        << ::testing::PrintToString(client.Lines());
    std::string reply;
    for (int i = 0; reply.size() < 2000; ++i) reply += static_cast<char>('a' + i % 26);
    aol.ChatSend(reply);
    const std::string second = std::string(kOpenTag) + reply.substr(1860) + std::string(kCloseTag);
    EXPECT_TRUE(client.WaitForLine(desk, "InfoBot: " + second));
    const auto lines = client.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "InfoBot: " + std::string(kOpenTag) + reply.substr(0, 1860) + std::string(kCloseTag));
}

TEST_F(Win32Bridge, ReadsThePeopleListFromTheClientsMemory) {
    client.Send("/enter Abcdefghijklmnoö");  // 16 characters: 16 bytes in the code page
    client.Send("/enter Bob中");
    ASSERT_TRUE(client.WaitForLine(desk, "OnlineHost: Bob中 has entered the room."));
    const Hwnd list = aol.RoomListBox();
    ASSERT_NE(list, 0u);
    desktop::ProcessId pid = 0;
    desk.GetWindowThreadProcessId(list, &pid);
    const auto process = desk.OpenProcess(desktop::PROCESS_VM_READ, false, pid);
    ASSERT_NE(process, 0u);
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < aol.RosterCount(list); ++i) {
        names.push_back(aol.ReadRosterName(process, list, i));
    }
    desk.CloseHandle(process);
    EXPECT_EQ(names, (std::vector<std::string>{"infobot", "abcdefghijklmnoö", "bob?"}));
}

TEST_F(Win32Bridge, IgnoresUnignoresAndEjectsByPartialAndWholeNames) {
    client.Send("/enter Abcdefghijklmnoö");
    client.Send("/enter Bob");
    ASSERT_TRUE(client.WaitForLine(desk, "OnlineHost: Bob has entered the room."));
    aol.IgnoreByName("noö", NameMatch::kPart, IgnoreAction::kIgnore);
    ASSERT_TRUE(client.WaitForLine(desk, "InfoBot: abcdefghijklmnoö, has been ignored."));
    client.Send("/as Abcdefghijklmnoö");
    client.Send("hidden");
    client.Send("/as Bob");
    client.Send("shown");
    ASSERT_TRUE(client.WaitForLine(desk, "Bob: shown"));
    aol.IgnoreByName("abcdefghijklmnoö", NameMatch::kWhole, IgnoreAction::kUnignore);
    ASSERT_TRUE(client.WaitForLine(desk, "InfoBot: abcdefghijklmnoö, has been Unignored."));
    client.Send("/as Abcdefghijklmnoö");
    client.Send("back");
    ASSERT_TRUE(client.WaitForLine(desk, "Abcdefghijklmnoö: back"));
    aol.EjectByName("bob", NameMatch::kWhole);
    ASSERT_TRUE(client.WaitForLine(desk, "OnlineHost: Bob has left the room."));
    aol.IgnoreByName("info", NameMatch::kPart,
                     IgnoreAction::kIgnore);  // only the bot itself matches
    client.Send("/as Bob");
    client.Send("end");
    ASSERT_TRUE(client.WaitForLine(desk, "Bob: end"));
    const auto lines = client.Lines();
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("hidden"), std::string::npos);
        EXPECT_EQ(line.find("infobot, has been"), std::string::npos);
    }
}

TEST_F(Win32Bridge, KeywordBoxLeadsToAPrivateRoom) {
    const Hwnd lobby = aol.FindChatRoom();
    aol.GoPrivateRoom("Lab");
    ASSERT_TRUE(PumpUntil(desk, [&] {
        const Hwnd room = aol.FindChatRoom();
        return room != 0 && room != lobby && aol.WindowTitle(room) == "Lab";
    }));
    aol.ChatSend("in the lab");
    EXPECT_TRUE(client.WaitForLine(desk, "InfoBot: in the lab"));
}

// The scan tells the view what it has read without waiting for the answer, so the new room
// window may still hold the line that led there: it is not read (and obeyed) a second time.
TEST_F(Win32Bridge, ChatScanReadsTheLineThatLedToAnotherRoomOnce) {
    std::vector<std::string> seen;
    ChatScan scan(aol, [&](const std::string& sender, const std::string& text) {
        seen.push_back(sender + ": " + text);
        if (text == "to the lab") aol.GoPrivateRoom("Lab");
    });
    scan.Start();
    client.Send("/as Bob");
    client.Send("to the lab");
    ASSERT_TRUE(PumpUntil(desk, [&] { return aol.WindowTitle(aol.FindChatRoom()) == "Lab"; }));
    client.Send("/enter Carol");
    client.Send("/as Carol");
    client.Send("in the lab");
    EXPECT_TRUE(PumpUntil(desk, [&] { return seen.size() >= 3; }));
    desk.Pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"Bob: to the lab",
                                              "OnlineHost: Carol has entered the room.",
                                              "Carol: in the lab"}));
}

TEST_F(Win32Bridge, AClientThatStopsAnsweringDoesNotHangTheBot) {
    const Hwnd room = aol.FindChatRoom();
    ASSERT_NE(room, 0u);
    client.Send("/busy 30");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Every message to the busy client gives up after a while: the reply is lost, the bot
    // goes on (a hang here would run into the test's time limit).
    aol.ChatSend("nobody hears this");
    EXPECT_EQ(aol.ReadWindowText(room), "");
}

// One message tells the reader a line, no line yet, or a line gone: the view keeps 2,000
// lines for a client nobody reads.
TEST_F(Win32Bridge, TheViewTellsALineNotShownYetFromALineGone) {
    const Hwnd view = desk.FindWindowEx(aol.FindChatRoom(), 0, desktop::kChatViewClass);
    ASSERT_NE(view, 0u);
    constexpr int kLines = 2010;
    client.Send("/as Bob");
    for (int i = 0; i < kLines; ++i) client.Send("line " + std::to_string(i));
    ASSERT_TRUE(client.WaitForLine(desk, "Bob: line " + std::to_string(kLines - 1)));
    const auto next = desk.SendMessage(view, desktop::CV_GETNEXTINDEX, 0, 0);
    const auto get_line = [&](desktop::LResult index, desktop::ChatViewLine& line) {
        return desk.SendMessage(view, desktop::CV_GETLINE, static_cast<desktop::WParam>(index),
                                reinterpret_cast<desktop::LParam>(&line));
    };
    desktop::ChatViewLine line;
    EXPECT_EQ(get_line(next, line), 0);
    ASSERT_EQ(get_line(next - 1, line), 1);
    EXPECT_EQ(line.sender, "Bob");
    EXPECT_EQ(line.text, "line " + std::to_string(kLines - 1));
    EXPECT_EQ(get_line(0, line), desktop::CV_LINEGONE);
}

TEST_F(Win32Bridge, ChatScanReportsEveryLineOnceInOrderWhileAHandlerBlocks) {
    // More lines than the view's scrollback arrive while the first handler blocks: the
    // client keeps the unread ones for the scan.
    constexpr int kLines = 2500;
    std::vector<std::string> seen;
    bool blocked = false;
    ChatScan scan(aol, [&](const std::string& sender, const std::string& text) {
        seen.push_back(sender + ": " + text);
        if (blocked) return;
        blocked = true;
        for (int i = 0; i < kLines; ++i) client.Send("line " + std::to_string(i));
        const std::string last = "Bob: line " + std::to_string(kLines - 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const auto lines = client.Lines();
            if (!lines.empty() && lines.back() == last) break;
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    scan.Start();
    client.Send("/as Bob");
    client.Send("first");
    std::vector<std::string> expected{"Bob: first"};
    for (int i = 0; i < kLines; ++i) expected.push_back("Bob: line " + std::to_string(i));
    EXPECT_TRUE(PumpUntil(
        desk, [&] { return seen.size() >= expected.size(); }, 60));
    desk.Pump();
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace infobot
