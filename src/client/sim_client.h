#pragma once

// The simulated chat client. It lives on a SimDesktop with the window tree, classes, entry
// records and messages of desktop/client_layout.h, which the bot's client bridge relies on.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/room_service.h"
#include "desktop/chat_view.h"
#include "desktop/sim_desktop.h"

namespace client {

class SimClient final : public RoomEvents {
public:
    SimClient(desktop::SimDesktop& desktop, RoomService& service);
    ~SimClient() override;
    SimClient(const SimClient&) = delete;
    SimClient& operator=(const SimClient&) = delete;

    // Opens the main window and signs on through the room service.
    void SignOn(const std::string& screen_name);
    // Closes every window of the client.
    void Close();

    // Called with every line the chat room window shows, in room order.
    std::function<void(const std::string& sender, const std::string& text)> on_line;
    // Called when the room, its title or its people change (for a window that shows them).
    std::function<void()> on_changed;

    // RoomEvents
    void OnSignedOn(const std::string& screen_name) override;
    void OnJoined(const std::string& room_title) override;
    void OnLine(const std::string& sender, const std::string& text) override;
    void OnPeople(const std::vector<std::string>& people) override;
    void OnReadyForLine() override;

    // The lines the bot types from now on answer addressee (the bot's chat intake says
    // whom); the room is told with each line as it is sent.
    void Answering(Addressee addressee) { answering_ = std::move(addressee); }
    const Addressee& answering() const { return answering_; }

    desktop::ProcessId process() const { return process_; }
    desktop::Hwnd main_window() const { return frame_; }
    desktop::Hwnd mdi_client() const { return mdi_; }
    desktop::Hwnd chat_window() const { return chat_; }
    desktop::Hwnd welcome_window() const { return welcome_; }
    desktop::Hwnd input_box() const { return input_; }
    desktop::Hwnd people_list() const { return people_list_; }
    desktop::Hwnd keyword_box() const { return keyword_; }
    const std::string& screen_name() const { return screen_name_; }
    const std::string& room_title() const { return room_title_; }
    const std::vector<std::string>& people() const { return people_; }
    int selected() const { return selected_; }
    bool IsIgnored(const std::string& name) const;
    // Text waiting in the input box.
    const std::string& input_text() const { return input_text_; }

    // The transcript lines the client still holds: the latest kScrollback, and beyond them
    // the lines its reader (the chat scan) has not read yet, up to kMaxHeld lines in all.
    static constexpr std::size_t kScrollback = 2000;
    static constexpr std::size_t kMaxHeld = 200000;
    const std::deque<desktop::ChatViewLine>& transcript() const { return transcript_; }
    // How many lines were dropped unread because kMaxHeld was reached.
    std::uint64_t dropped_unread() const { return dropped_unread_; }

private:
    // Sends the input box's text to the room once Enter was pressed and the room can take a
    // line (at once, or when the room calls OnReadyForLine).
    void SendInputBox();
    std::optional<desktop::LResult> InputBoxProc(std::uint32_t message, desktop::WParam wparam,
                                                 desktop::LParam lparam);
    std::optional<desktop::LResult> ViewProc(std::uint32_t message, desktop::WParam wparam,
                                             desktop::LParam lparam);
    std::optional<desktop::LResult> PeopleListProc(std::uint32_t message, desktop::WParam wparam,
                                                   desktop::LParam lparam);
    std::optional<desktop::LResult> IconProc(int icon, std::uint32_t message,
                                             desktop::WParam wparam, desktop::LParam lparam);
    std::optional<desktop::LResult> KeywordProc(std::uint32_t message, desktop::WParam wparam,
                                                desktop::LParam lparam);
    void CreateChatWindow();
    // Drops the oldest lines beyond what the view must keep.
    void TrimTranscript();
    void PressIcon(int icon);
    void GoKeyword(const std::string& text);
    // Brings people_ and the records up to people, remaking only the entries that changed.
    void UpdatePeople(const std::vector<std::string>& people);
    // Makes the records of people_[first, last) into records_ and name_blocks_ at first.
    void MakeRecords(std::size_t first, std::size_t last);
    void FreeRecords();
    void Changed();

    desktop::SimDesktop& desktop_;
    RoomService& service_;
    desktop::ProcessId process_ = 0;
    desktop::Hwnd frame_ = 0, mdi_ = 0, keyword_ = 0, welcome_ = 0;
    desktop::Hwnd chat_ = 0, input_ = 0, view_ = 0, people_list_ = 0, people_count_ = 0;
    std::string screen_name_;
    std::string room_title_;
    std::string input_text_;
    bool send_waiting_ = false;  // Enter was pressed while the room could take no line
    Addressee answering_;        // whom the lines typed now answer
    Addressee input_addressee_;  // whom the line in the input box answers
    std::string keyword_text_;
    std::vector<std::string> people_;
    std::vector<std::uint32_t> records_;  // entry record address per people-list position
    std::vector<std::uint32_t> name_blocks_;
    int selected_ = -1;
    int pressed_icon_ = 0;           // the icon under the mouse, from button-down to key-up
    std::set<std::string> ignored_;  // lower-cased names
    std::deque<desktop::ChatViewLine> transcript_;
    std::uint32_t first_index_ = 0;
    std::uint32_t read_index_ = 0;  // the first line the reader has not read
    bool has_reader_ = false;
    std::uint64_t dropped_unread_ = 0;
};

}  // namespace client
