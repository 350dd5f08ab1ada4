#pragma once

// The bridge to the chat client: everything the bot says is typed into the client's chat
// input box; everything it knows of the client it reads through window messages and the
// client's process memory. All of it goes through the Desktop interface.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "aol/typed_lines.h"
#include "common/clock.h"
#include "desktop/desktop.h"

namespace infobot {

using desktop::Hwnd;

// How IgnoreByName and EjectByName match the wanted text against the room's people: a name
// that contains it, or only a name that equals it (both lower-cased).
enum class NameMatch : std::uint8_t { kPart, kWhole };

// What IgnoreByName's announcement says was done. The client's ignore button is a switch
// that the bot cannot read, so both press it.
enum class IgnoreAction : std::uint8_t { kIgnore, kUnignore };

// Texts that wrap a long reply.
inline constexpr std::string_view kOpenTag = "<font color=#fefcfe><i <font color=#0000ff>";
inline constexpr std::string_view kCloseTag = "<font color=#fefcfe> > .";
inline constexpr std::size_t kSplitLength = 1860;
inline constexpr std::size_t kWrapLength = 232;

class Aol {
public:
    // pace: the pause after each reply, in seconds.
    Aol(desktop::Desktop& desktop, Clock& clock, int pace = 1);

    // Chat room output.
    // Types text into the chat room as one reply (two for more than 1860 characters), then
    // pauses; does nothing when no chat room window is open.
    void ChatSend(std::string_view text);
    // Returns the chat room window, or 0.
    Hwnd FindChatRoom();
    // Returns a window's text read with WM_GETTEXTLENGTH and WM_GETTEXT.
    std::string ReadWindowText(Hwnd window);
    // Returns a window's title through the window-text call.
    std::string WindowTitle(Hwnd window);
    // Waits about seconds while pumping events; 0 pumps once.
    void Pause(std::int32_t seconds);
    // Returns whether a line the room shows is the echo of one ChatSend typed (the bot's own
    // screen name and the text of a line still waiting to come back), and consumes it.
    bool TakeEcho(const std::string& sender, const std::string& text);
    // The lines typed that have not come back yet.
    const TypedLines& typed() const { return typed_; }

    // Keyword navigation.
    // Types text into the client's keyword box and sends it.
    void GoKeyword(std::string_view text);
    // Sends the client to the private room named.
    void GoPrivateRoom(std::string_view room);
    // Returns the screen name the client is signed on with, from its welcome window; empty
    // when there is none.
    std::string OwnScreenName();

    // Room roster.
    // Returns the chat room window with a people list and at least five icons, or 0.
    Hwnd FindRosterRoom();
    // Returns the people list of FindRosterRoom, or 0.
    Hwnd RoomListBox();
    std::int32_t RosterCount(Hwnd list_box);
    // Returns the lower-cased screen name of the people-list entry at position.
    std::string ReadRosterName(desktop::ProcessHandle process, Hwnd list_box,
                               std::int32_t position);
    void SelectRosterEntry(Hwnd list_box, std::int16_t position);
    void ClickIcon(Hwnd icon);
    // The twelfth and thirteenth icon of the topmost client window, or 0.
    Hwnd IgnoreButton();
    Hwnd EjectButton();
    // Selects the first person matching wanted (not the bot itself), presses the ignore
    // button and announces it.
    void IgnoreByName(std::string_view wanted, NameMatch match, IgnoreAction action);
    // The same with the eject button and without an announcement.
    void EjectByName(std::string_view wanted, NameMatch match);

    // The hidden text box that holds the last text read back from the input box.
    std::string Text1;
    // Runs before each reply is typed (the bot flushes its journal here); the reply is left
    // unsaid when it returns false.
    std::function<bool()> before_send;
    // Asked after each reply is typed: true skips the pause after it (a room that sends
    // replies to guests in turns paces them itself, and a flood of them must not keep the
    // bot from reading on).
    std::function<bool()> skip_pause;

    // Sets the pause after each reply, in seconds.
    void set_pace(int seconds) { pace_ = seconds; }

    desktop::Desktop& desktop() { return desktop_; }

private:
    void SendOneLine(std::string_view text);
    // Selects the first matching roster entry that is not the bot and presses the ignore (or
    // eject) button; returns the entry's name, or nullopt when nothing was pressed.
    std::optional<std::string> ActOnRosterEntry(std::string_view wanted, NameMatch match,
                                                bool eject);
    // Returns the client's MDI client window, or 0.
    Hwnd ClientMdi();
    // Returns the first "aol child" window under the client's MDI client, or 0.
    Hwnd FirstClientChild();
    // Returns the screen name in a welcome window's title, or "".
    static std::string ScreenNameInWelcome(const std::string& title);
    // Returns the n-th (from 1) child of parent of class_name, or 0.
    Hwnd NthChild(Hwnd parent, std::string_view class_name, int n);

    desktop::Desktop& desktop_;
    Clock& clock_;
    int pace_;
    TypedLines typed_;
    // The chat room window FindChatRoom found last, and the client window it is a child of.
    Hwnd chat_room_ = 0;
    Hwnd chat_room_mdi_ = 0;
    // The client's welcome window, as OwnScreenName found it last.
    Hwnd welcome_ = 0;
};

}  // namespace infobot
