// The test client's room window as a person uses it: a screen name typed in its box, the
// Enter room and Leave room buttons, the Say box and button, and a double-click in the
// people list that puts a person's name in the box.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "client_process.h"
#include "desktop/client_layout.h"
#include "desktop/win32_desktop.h"
#include "png_file.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

namespace layout = desktop::layout;
using wintest::ClientProcess;

// Saves what the screen shows as a PNG file at path; false when it cannot.
inline bool SaveScreen(const std::string& path) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so the whole picture can be read below as one
    // run of four-byte pixels.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<std::uint8_t> rgb;
    if (picture != nullptr) {
        const HGDIOBJ was = SelectObject(memory, picture);
        BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        // A bitmap must not be deleted while it is selected into a device context, so the former
        // one goes back first.
        SelectObject(memory, was);
        const auto* pixels = static_cast<const std::uint8_t*>(bits);
        const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        rgb.reserve(count * 3);
        // The bitmap keeps blue, green, red and an unused byte, while WritePng wants red, green,
        // blue, hence the offsets 2, 1, 0. The pixel memory belongs to the bitmap and must be read
        // before DeleteObject.
        for (std::size_t i = 0; i < count; ++i) {
            rgb.push_back(pixels[i * 4 + 2]);
            rgb.push_back(pixels[i * 4 + 1]);
            rgb.push_back(pixels[i * 4]);
        }
        DeleteObject(picture);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // An empty rgb means that no bitmap could be made, and then no file is written.
    return !rgb.empty() && wintest::WritePng(path, width, height, rgb);
}

// Widens char by char without any decoding, so it suits plain ASCII text such as the window class
// names.
std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

// Starts a client process for each test and finds its Lobby window and two edit boxes. The tests
// then drive these by window messages from outside the process and check the outcome in the
// client's output lines or in the boxes. SendMessageW returns only once the client has handled the
// message, so a box can be read right after a press.
class RoomWindow : public ::testing::Test {
protected:
    desktop::Win32Desktop desk;
    ClientProcess client;
    HWND room = nullptr;
    HWND name_box = nullptr, say_box = nullptr;

    void SetUp() override {
        ASSERT_TRUE(client.started());
        // Walks the top-level windows of the frame class, each search going on from the frame
        // before it, until the room is found. Another client may be open on the same desktop, so a
        // frame counts only if it belongs to the process started here.
        for (HWND frame =
                 FindWindowExW(nullptr, nullptr, Wide(layout::kFrameClass).c_str(), nullptr);
             frame != nullptr && room == nullptr;
             frame = FindWindowExW(nullptr, frame, Wide(layout::kFrameClass).c_str(), nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(frame, &pid);
            if (pid != client.process_id()) continue;
            // The room is an MDI child, so it lies two levels below the frame, inside the
            // MDIClient window.
            const HWND mdi = FindWindowExW(frame, nullptr, L"MDIClient", nullptr);
            room = FindWindowExW(mdi, nullptr, Wide(layout::kChildClass).c_str(), L"Lobby");
        }
        ASSERT_NE(room, nullptr);
        // The name box comes first, the Say box after it.
        name_box = FindWindowExW(room, nullptr, L"Edit", nullptr);
        say_box = FindWindowExW(room, name_box, L"Edit", nullptr);
        ASSERT_NE(name_box, nullptr);
        ASSERT_NE(say_box, nullptr);
    }

    // The button is found by its exact caption. If there is none, the fatal check leaves Press
    // before a click is sent to a null window.
    void Press(const wchar_t* caption) {
        const HWND button = FindWindowExW(room, nullptr, L"Button", caption);
        ASSERT_NE(button, nullptr) << "no button";
        SendMessageW(button, BM_CLICK, 0, 0);
    }
    // Holds up to 255 characters; longer text is cut to leave room for the terminating null.
    std::wstring TextOf(HWND window) {
        wchar_t text[256] = {};
        SendMessageW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
        return text;
    }
    void Expect(const std::string& line) {
        EXPECT_TRUE(client.WaitForLine(desk, line)) << line << "\nnot among\n"
                                                    << ::testing::PrintToString(client.Lines());
    }
};

TEST_F(RoomWindow, PlaysThePersonNamedInItsBox) {
    EXPECT_EQ(TextOf(name_box), L"Guest");
    // The spaces around the name must not reach the room: the line expected below has plain Carol.
    SendMessageW(name_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"  Carol "));
    Press(L"Enter room");
    Expect("OnlineHost: Carol has entered the room.");

    SendMessageW(say_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"hello there"));
    Press(L"Say");
    Expect("Carol: hello there");
    EXPECT_EQ(TextOf(say_box), L"");

    // Enter in the Say box says it too.
    SendMessageW(say_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L".help"));
    // A WM_CHAR carries a character, not a key, but VK_RETURN has the same value as the carriage
    // return character, 13.
    SendMessageW(say_box, WM_CHAR, VK_RETURN, 0);
    Expect("Carol: .help");

    Press(L"Leave room");
    Expect("OnlineHost: Carol has left the room.");
}

// Three presses that must have no effect: Enter room with only spaces as the name, Say with text
// but no name, and Say with a name but no text. Silence can't be waited for, so a later line marks
// the point by which their output would have shown.
TEST_F(RoomWindow, SaysNothingWithoutAScreenNameOrText) {
    SendMessageW(name_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"   "));
    Press(L"Enter room");
    SendMessageW(say_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"lost"));
    Press(L"Say");
    // The text waits in the box for a name.
    EXPECT_EQ(TextOf(say_box), L"lost");
    SendMessageW(name_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Dan"));
    SendMessageW(say_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    Press(L"Say");
    // A line said afterwards through the input shows that the presses before it said nothing.
    client.Send("/as Eve");
    client.Send("last");
    Expect("Eve: last");
    for (const std::string& line : client.Lines()) {
        EXPECT_EQ(line.find("lost"), std::string::npos) << line;
        EXPECT_EQ(line.find("Dan"), std::string::npos) << line;
    }
}

TEST_F(RoomWindow, ADoubleClickedPersonIsTheOneTheBoxesPlay) {
    client.Send("/enter Frank");
    Expect("OnlineHost: Frank has entered the room.");
    const HWND people = FindWindowExW(room, nullptr, Wide(layout::kListboxClass).c_str(), nullptr);
    ASSERT_NE(people, nullptr);
    // Starting from -1 searches the whole list from its top. A missing name gives LB_ERR, which is
    // negative and fails the check below.
    const LRESULT frank = SendMessageW(people, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(L"Frank"));
    ASSERT_GE(frank, 0);
    const auto height = static_cast<int>(SendMessageW(people, LB_GETITEMHEIGHT, 0, 0));
    // The double-click message is sent alone, without the button press that would normally select
    // the row, so the row is selected first.
    SendMessageW(people, LB_SETCURSEL, static_cast<WPARAM>(frank), 0);
    // Aims at the middle of the row, taking the list as unscrolled with rows of equal height: row
    // 2 at 16 pixels a row gives y = 2 * 16 + 8 = 40.
    SendMessageW(people, WM_LBUTTONDBLCLK, MK_LBUTTON,
                 MAKELPARAM(5, static_cast<int>(frank) * height + height / 2));
    EXPECT_EQ(TextOf(name_box), L"Frank");
}

// The room window with a conversation in it, saved as a picture to look at.
TEST_F(RoomWindow, Screenshot) {
    // Runs only on request: INFOBOT_SCREENSHOT gives the path of the picture, and without it or
    // DISPLAY the test is skipped rather than failed.
    const char* shot = std::getenv("INFOBOT_SCREENSHOT");
    if (shot == nullptr || std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs DISPLAY and INFOBOT_SCREENSHOT";
    }
    for (const char* line :
         {"/enter Bob", "/as Bob",
          "hello <b>there</b>, see <a href=\"http://example.com\">this</a>", "/enter Carol",
          "/as Carol",
          "a longer line, to show how the view wraps what does not fit on one line of the room "
          "window beside the people list",
          "/as Bob", "<font color=#ff0000>red</font> & 1 < 2"}) {
        client.Send(line);
    }
    // This is the last line sent, so the ones before it have been handled once it shows up.
    Expect("Bob: <font color=#ff0000>red</font> & 1 < 2");
    SendMessageW(name_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Carol"));
    SendMessageW(say_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L".help"));
    // The condition is never true, so only the limit ends this wait; it gives the window time to
    // draw before the screen is copied.
    wintest::PumpUntil(
        desk, [] { return false; }, 1);
    ASSERT_TRUE(SaveScreen(shot)) << shot;
    std::cout << "screenshot saved to " << shot << "\n";
}

}  // namespace
