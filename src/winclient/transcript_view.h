#pragma once

// The transcript view of winclient.exe's room window: the room's lines kept as transcript
// records (desktop/chat_view_record.h) for their reader, the bot's chat scan, in another
// process, and drawn for a person, newest at the bottom, with a scroll bar to go back.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Before <windows.h>, whose macros share the names of its message constants.
#include "desktop/chat_view_record.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace winclient {

// Returns a room line's text as the view draws it: the client's formatting tags (b, i, u,
// s, a, font) left out, <br> as a line break, any other '<' shown as typed. A tag left
// unfinished by a '<' ends there.
std::string ShownText(std::string_view text);

class TranscriptView {
public:
    // The view keeps the latest kScrollback lines, and beyond them the lines its reader has
    // not read yet, up to kMaxHeld lines in all.
    static constexpr std::size_t kScrollback = 2000;
    static constexpr std::size_t kMaxHeld = 200000;

    TranscriptView(HFONT font, HFONT bold_font) : font_(font), bold_font_(bold_font) {}

    // A new room window: it starts with an empty transcript but for the lines the reader has
    // not read yet (they were said, so they must still reach it); line indices keep counting.
    void Restart(HWND window);
    // Adds one line of the room.
    void Add(const std::string& sender, const std::string& text);
    // Answers a message to the view's window.
    LRESULT Message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    // The reader's messages (desktop/chat_view.h).
    LRESULT ReaderMessage(UINT message, WPARAM wparam, LPARAM lparam);
    void Trim();
    void Paint();
    // Positive: towards older lines.
    void Scroll(long long lines);
    void UpdateScrollBar();
    // Asks for a paint of the new lines, at most one per kPaintDelayMs.
    void PaintSoon();

    HFONT font_;
    HFONT bold_font_;
    HWND window_ = nullptr;
    std::deque<std::vector<char>> records_;
    std::uint32_t first_index_ = 0;
    std::uint32_t read_index_ = 0;  // the first line the reader has not read
    bool has_reader_ = false;
    // How many of the latest lines the view is scrolled back past (0: it shows the latest).
    std::size_t scrolled_back_ = 0;
    bool paint_due_ = false;  // the paint timer runs
};

}  // namespace winclient
