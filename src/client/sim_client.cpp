/*
 * Plays a chat program on the simulated desktop: a tree of windows whose procedures answer
 * messages from the client's own state. Input comes in as window messages; a line or a room name
 * typed there goes on to the RoomService. The service answers through the RoomEvents methods,
 * which update the transcript, the people list and the window titles. SignOn has to come first, as
 * it makes the process and the frame the other windows hang on, and each room joined gets a new
 * chat window. What a reader of the windows sees is the transcript by line index and the people by
 * records in process memory.
 */
#include "client/sim_client.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "desktop/client_layout.h"

namespace client {

using desktop::Hwnd;
using desktop::LParam;
using desktop::LResult;
using desktop::WParam;
namespace layout = desktop::layout;

namespace {

// Default text handling of an edit-like window that keeps its own text.
std::optional<LResult> TextMessage(std::string& text, std::uint32_t message, WParam wparam,
                                   LParam lparam) {
    switch (message) {
        case desktop::WM_SETTEXT:
            text = lparam ? reinterpret_cast<const char*>(lparam) : "";
            return 1;
        case desktop::WM_GETTEXTLENGTH:
            return static_cast<LResult>(text.size());
        case desktop::WM_GETTEXT: {
            if (wparam == 0 || lparam == 0) return 0;
            // wparam is the size of the caller's buffer with its final zero: a size of 5 takes
            // four bytes of "Lobby" and then the zero. The return value leaves the zero out.
            const std::size_t n = std::min<std::size_t>(wparam - 1, text.size());
            char* out = reinterpret_cast<char*>(lparam);
            std::memcpy(out, text.data(), n);
            out[n] = '\0';
            return static_cast<LResult>(n);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

SimClient::SimClient(desktop::SimDesktop& desktop, RoomService& service)
    : desktop_(desktop), service_(service) {}

SimClient::~SimClient() { Close(); }

void SimClient::SignOn(const std::string& screen_name) {
    // The frame and its toolbar are made once; signing on again while they stand keeps them and
    // goes straight to the service.
    if (frame_ == 0) {
        process_ = desktop_.CreateProcess();
        frame_ = desktop_.CreateWindow(layout::kFrameClass, layout::kFrameTitle, 0, process_);
        const Hwnd toolbar = desktop_.CreateWindow(layout::kToolbarClass, "", frame_, process_);
        const Hwnd inner = desktop_.CreateWindow(layout::kToolbarInnerClass, "", toolbar, process_);
        const Hwnd combo = desktop_.CreateWindow(layout::kComboboxClass, "", inner, process_);
        keyword_ = desktop_.CreateWindow(
            layout::kEditClass, "", combo, process_,
            [this](std::uint32_t m, WParam w, LParam l) { return KeywordProc(m, w, l); });
        mdi_ = desktop_.CreateWindow(layout::kMdiClientClass, "", frame_, process_);
    }
    // Comes after the windows are made, because a service such as LocalRoom calls OnSignedOn and
    // OnJoined before its SignOn returns, and both create windows under mdi_.
    service_.SignOn(screen_name, *this);
}

void SimClient::Close() {
    FreeRecords();
    if (frame_ != 0) desktop_.DestroyWindow(frame_);
    // Zeroed handles make a second Close, as from the destructor, do nothing, and let a later
    // SignOn build the windows anew. With chat_ at 0, OnLine takes no lines.
    frame_ = mdi_ = keyword_ = welcome_ = chat_ = input_ = view_ = people_list_ = people_count_ = 0;
}

void SimClient::OnSignedOn(const std::string& screen_name) {
    screen_name_ = screen_name;
    const std::string title = layout::kWelcomePrefix + screen_name + "!";
    if (welcome_ == 0) {
        welcome_ = desktop_.CreateWindow(layout::kChildClass, title, mdi_, process_);
    } else {
        desktop_.SetTitle(welcome_, title);
    }
    Changed();
}

void SimClient::OnJoined(const std::string& room_title) {
    room_title_ = room_title;
    CreateChatWindow();
    Changed();
}

void SimClient::CreateChatWindow() {
    // The records go together with people_ below: records_ and name_blocks_ run parallel to it,
    // and UpdatePeople relies on the three having the same length.
    FreeRecords();
    if (chat_ != 0) desktop_.DestroyWindow(chat_);
    people_.clear();
    selected_ = -1;
    input_text_.clear();
    send_waiting_ = false;
    // A new room window starts with an empty transcript, but for the lines the reader has
    // not read yet: they were said, so they must still reach it. Line indices keep counting.
    const std::uint32_t next = first_index_ + static_cast<std::uint32_t>(transcript_.size());
    const std::uint32_t keep_from =
        has_reader_ ? std::clamp(read_index_, first_index_, next) : next;
    transcript_.erase(transcript_.begin(), transcript_.begin() + (keep_from - first_index_));
    first_index_ = keep_from;
    chat_ = desktop_.CreateWindow(layout::kChildClass, room_title_, mdi_, process_);
    desktop_.BringToTop(chat_);
    input_ = desktop_.CreateWindow(
        layout::kInputClass, "", chat_, process_,
        [this](std::uint32_t m, WParam w, LParam l) { return InputBoxProc(m, w, l); });
    view_ = desktop_.CreateWindow(
        desktop::kChatViewClass, "", chat_, process_,
        [this](std::uint32_t m, WParam w, LParam l) { return ViewProc(m, w, l); });
    people_list_ = desktop_.CreateWindow(
        layout::kListboxClass, "", chat_, process_,
        [this](std::uint32_t m, WParam w, LParam l) { return PeopleListProc(m, w, l); });
    people_count_ =
        desktop_.CreateWindow(layout::kStaticClass, layout::PeopleHere(0).c_str(), chat_, process_);
    for (int icon = 1; icon <= layout::kIconCount; ++icon) {
        // Each icon's procedure captures its own number, from 1 to kIconCount, which is how
        // IconProc tells the buttons apart.
        desktop_.CreateWindow(
            layout::kIconClass, "", chat_, process_,
            [this, icon](std::uint32_t m, WParam w, LParam l) { return IconProc(icon, m, w, l); });
    }
}

void SimClient::OnLine(const std::string& sender, const std::string& text) {
    // Lines from ignored people are dropped before they get an index, so a reader sees no gap for
    // them.
    if (chat_ == 0 || IsIgnored(sender)) return;
    transcript_.push_back({sender, text});
    TrimTranscript();
    if (on_line) on_line(sender, text);
}

void SimClient::TrimTranscript() {
    while (transcript_.size() > kScrollback) {
        // read_index_ is the first line not yet read, so the oldest line is unread when its index
        // has reached it. Such lines may pile up beyond kScrollback as far as kMaxHeld; lines
        // already read go as soon as kScrollback is passed.
        const bool unread = has_reader_ && first_index_ >= read_index_;
        if (unread && transcript_.size() <= kMaxHeld) break;
        // Past the bound a line goes unread; the reader sees the gap in the indices.
        if (unread) ++dropped_unread_;
        transcript_.pop_front();
        ++first_index_;
    }
}

void SimClient::OnPeople(const std::vector<std::string>& people) {
    // The selection is carried over by name, since an arrival or departure earlier in the list
    // shifts the indices. If the selected person has left, nobody is selected.
    const std::string selected_name =
        selected_ >= 0 && static_cast<std::size_t>(selected_) < people_.size()
            ? people_[static_cast<std::size_t>(selected_)]
            : std::string();
    UpdatePeople(people);
    const auto it = std::find(people_.begin(), people_.end(), selected_name);
    selected_ = it == people_.end() ? -1 : static_cast<int>(it - people_.begin());
    desktop_.SetTitle(people_count_, layout::PeopleHere(people_.size()));
    Changed();
}

void SimClient::OnReadyForLine() { SendInputBox(); }

void SimClient::SendInputBox() {
    if (!send_waiting_) return;
    // The service is told whom the line answers before it is asked for room, since its answer may
    // depend on the addressee.
    service_.Answering(input_addressee_);
    if (!service_.CanTakeLine()) return;
    // The flag and the box are cleared before Say, which can call back into this client before it
    // returns; a nested SendInputBox then finds nothing to send twice.
    send_waiting_ = false;
    const std::string text = std::move(input_text_);
    input_text_.clear();
    if (!text.empty()) service_.Say(text);
}

bool SimClient::IsIgnored(const std::string& name) const {
    return ignored_.contains(infobot::LCase(name));
}

void SimClient::UpdatePeople(const std::vector<std::string>& people) {
    // An arrival or a departure changes one place in the list: the entries before it and
    // after it keep their names and their records, so only that place is made again.
    const std::size_t old_size = people_.size();
    // From A B C D to A C D, head is 1 and tail is 2, so B's record alone is freed and none is
    // made.
    std::size_t head = 0;
    while (head < old_size && head < people.size() && people_[head] == people[head]) ++head;
    // The tail stops where the head ended, so no entry is counted twice when names repeat: from A
    // to A A the head is 1, the tail 0, and one entry is added.
    std::size_t tail = 0;
    while (tail < old_size - head && tail < people.size() - head &&
           people_[old_size - 1 - tail] == people[people.size() - 1 - tail]) {
        ++tail;
    }
    const auto first = static_cast<std::ptrdiff_t>(head);
    const auto old_last = static_cast<std::ptrdiff_t>(old_size - tail);
    for (std::ptrdiff_t i = first; i < old_last; ++i) {
        desktop_.Free(process_, records_[static_cast<std::size_t>(i)]);
        desktop_.Free(process_, name_blocks_[static_cast<std::size_t>(i)]);
    }
    records_.erase(records_.begin() + first, records_.begin() + old_last);
    name_blocks_.erase(name_blocks_.begin() + first, name_blocks_.begin() + old_last);
    people_.erase(people_.begin() + first, people_.begin() + old_last);
    const auto new_last = static_cast<std::ptrdiff_t>(people.size() - tail);
    people_.insert(people_.begin() + first, people.begin() + first, people.begin() + new_last);
    // Runs last, because MakeRecords reads the names from people_ and inserts at the same
    // positions in the two parallel vectors.
    MakeRecords(head, static_cast<std::size_t>(new_last));
}

// Gives each of people_[first, last) two blocks of process memory: one with the stored name at
// kNameOffset, and a record that points to it. The addresses are gathered first and inserted in
// one go, so the entries behind them move once.
void SimClient::MakeRecords(std::size_t first, std::size_t last) {
    std::vector<std::uint32_t> records;
    std::vector<std::uint32_t> blocks;
    for (std::size_t i = first; i < last; ++i) {
        const std::string& name = people_[i];
        // The block ends with the name field, so a 16-byte name has no zero byte after it.
        const std::uint32_t block =
            desktop_.Allocate(process_, layout::kNameOffset + layout::kNameField);
        const std::string stored = layout::StoredName(name);
        desktop_.WriteMemory(process_, block + layout::kNameOffset, stored.data(), stored.size());
        const std::uint32_t record = desktop_.Allocate(process_, layout::kRecordSize);
        // The address is written low byte first: 0x00401234 becomes 34 12 40 00.
        const std::uint8_t pointer[4] = {
            static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(block >> 8),
            static_cast<std::uint8_t>(block >> 16), static_cast<std::uint8_t>(block >> 24)};
        desktop_.WriteMemory(process_, record + layout::kRecordNamePointer, pointer,
                             sizeof pointer);
        blocks.push_back(block);
        records.push_back(record);
    }
    const auto at = static_cast<std::ptrdiff_t>(first);
    records_.insert(records_.begin() + at, records.begin(), records.end());
    name_blocks_.insert(name_blocks_.begin() + at, blocks.begin(), blocks.end());
}

void SimClient::FreeRecords() {
    for (const std::uint32_t a : records_) desktop_.Free(process_, a);
    for (const std::uint32_t a : name_blocks_) desktop_.Free(process_, a);
    records_.clear();
    name_blocks_.clear();
}

std::optional<LResult> SimClient::InputBoxProc(std::uint32_t message, WParam wparam,
                                               LParam lparam) {
    if (message == desktop::WM_CHAR) {
        if (wparam == desktop::VK_RETURN) {
            // Enter sends the box's text to the room and empties the box; while the room
            // takes no more lines the text stays in the box until it does.
            send_waiting_ = true;
            // The addressee is fixed when Enter is pressed: answering_ may name somebody else by
            // the time a waiting line can go.
            input_addressee_ = answering_;
            SendInputBox();
        } else if (wparam >= 32) {
            // Control characters below 32, other than Enter, are swallowed without changing the
            // text.
            infobot::AppendUtf8(input_text_, static_cast<char32_t>(wparam));
        }
        return 0;
    }
    return TextMessage(input_text_, message, wparam, lparam);
}

std::optional<LResult> SimClient::ViewProc(std::uint32_t message, WParam wparam, LParam lparam) {
    const std::uint32_t next = first_index_ + static_cast<std::uint32_t>(transcript_.size());
    switch (message) {
        case desktop::CV_GETNEXTINDEX:
            return static_cast<LResult>(next);
        case desktop::CV_GETFIRSTINDEX:
            return static_cast<LResult>(first_index_);
        case desktop::CV_GETLINE: {
            // With first_index_ 40 and three lines held, next is 43: index 43 gives 0 as not yet
            // said, 39 gives CV_LINEGONE, and 41 copies transcript_[1]. Both tests must pass
            // before the subtraction, which would otherwise leave the transcript.
            if (wparam >= next || lparam == 0) return 0;
            if (wparam < first_index_) return desktop::CV_LINEGONE;
            *reinterpret_cast<desktop::ChatViewLine*>(lparam) = transcript_[wparam - first_index_];
            return 1;
        }
        case desktop::CV_SETREADINDEX:
            read_index_ = static_cast<std::uint32_t>(wparam);
            has_reader_ = lparam != 0;
            // A reader that moves on, or detaches with lparam 0, frees lines held for it, so the
            // transcript can shrink at once.
            TrimTranscript();
            return 1;
        default:
            return std::nullopt;
    }
}

std::optional<LResult> SimClient::PeopleListProc(std::uint32_t message, WParam wparam,
                                                 LParam /*lparam*/) {
    switch (message) {
        case desktop::LB_GETCOUNT:
            return static_cast<LResult>(people_.size());
        case desktop::LB_GETITEMDATA:
            if (wparam >= records_.size()) return static_cast<LResult>(-1);
            return static_cast<LResult>(records_[wparam]);
        case desktop::LB_GETCURSEL:
            return selected_;
        case desktop::LB_SETCURSEL:
            // An index past the end clears the selection; -1 does so too, as it compares as a huge
            // unsigned number.
            if (wparam >= people_.size()) {
                selected_ = -1;
                return static_cast<LResult>(-1);
            }
            selected_ = static_cast<int>(wparam);
            Changed();
            return selected_;
        default:
            return std::nullopt;
    }
}

std::optional<LResult> SimClient::IconProc(int icon, std::uint32_t message, WParam wparam,
                                           LParam /*lparam*/) {
    if (message == desktop::WM_LBUTTONDOWN) {
        pressed_icon_ = icon;
        return 0;
    }
    if (message == desktop::WM_KEYUP && wparam == desktop::VK_SPACE) {
        // A press takes two messages: the button going down on an icon, then the space key
        // released on the same one. The release clears pressed_icon_ whichever icon gets it, so an
        // unfinished press cannot complete later.
        if (pressed_icon_ == icon) PressIcon(icon);
        pressed_icon_ = 0;
        return 0;
    }
    return std::nullopt;
}

void SimClient::PressIcon(int icon) {
    if (selected_ < 0 || static_cast<std::size_t>(selected_) >= people_.size()) return;
    // A copy, not a reference: Eject can lead to OnPeople before it returns, and that changes
    // people_.
    const std::string name = people_[static_cast<std::size_t>(selected_)];
    if (icon == layout::kIgnoreIcon) {
        // The ignore button switches: a second press takes the ignore back.
        const std::string key = infobot::LCase(name);
        // erase returns 0 when the name was not ignored, and then it is added. The lower-case key
        // matches the one IsIgnored looks up.
        if (!ignored_.erase(key)) ignored_.insert(key);
        Changed();
    } else if (icon == layout::kEjectIcon) {
        service_.Eject(name);
    }
}

std::optional<LResult> SimClient::KeywordProc(std::uint32_t message, WParam wparam, LParam lparam) {
    if (message == desktop::WM_CHAR) {
        if (wparam == desktop::VK_RETURN) {
            const std::string text = std::move(keyword_text_);
            // A moved-from string has no promised content, so it is emptied explicitly before the
            // next keyword is typed.
            keyword_text_.clear();
            GoKeyword(text);
        } else if (wparam >= 32) {
            infobot::AppendUtf8(keyword_text_, static_cast<char32_t>(wparam));
        }
        return 0;
    }
    return TextMessage(keyword_text_, message, wparam, lparam);
}

void SimClient::GoKeyword(const std::string& text) {
    // Only private-room addresses lead anywhere in this client; the blank typed before
    // Enter is not part of the room's name.
    const std::string trimmed = infobot::TrimBlanks(text);
    if (!infobot::StartsWith(trimmed, layout::kPrivateRoomPrefix)) return;
    const std::string room = trimmed.substr(std::strlen(layout::kPrivateRoomPrefix));
    // The prefix alone names no room and is passed over, like text without the prefix.
    if (!room.empty()) service_.Join(room);
}

void SimClient::Changed() {
    // The callback is optional; calling an empty std::function would throw.
    if (on_changed) on_changed();
}

}  // namespace client
