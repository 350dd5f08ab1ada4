#pragma once

// The chat room's transcript view ("_AOL_View"), as the chat-scan control reads it: every
// line the room shows has an index that counts up from 0, on across the client's room
// windows (a new one goes on from the last line of the one before); the view keeps the latest
// lines, and while a reader has said so (CV_SETREADINDEX) also every line it has not read yet.

#include <cstdint>
#include <string>

#include "desktop/desktop.h"

namespace desktop {

inline constexpr char kChatViewClass[] = "_AOL_View";

// Returns the index the next line will get (the number of lines shown so far).
inline constexpr std::uint32_t CV_GETNEXTINDEX = WM_USER + 0x300;
// Returns the lowest index the view still holds.
inline constexpr std::uint32_t CV_GETFIRSTINDEX = WM_USER + 0x301;
// wParam: an index; lParam: a ChatViewLine* to fill. Returns 1 when the view holds the line,
// 0 when it has not shown it yet, and CV_LINEGONE when it no longer holds it: a reader learns
// from one message whether there is a line, none yet, or a gap.
inline constexpr std::uint32_t CV_GETLINE = WM_USER + 0x302;
inline constexpr LResult CV_LINEGONE = 2;
// wParam: the index of the first line the reader has not read; lParam: 1 while it reads, 0
// when it stops. The view keeps the lines from that index on (up to a large bound) for it.
// The reader does not wait for the answer (across processes the message is posted): a view
// told late keeps more lines, never fewer.
inline constexpr std::uint32_t CV_SETREADINDEX = WM_USER + 0x303;

struct ChatViewLine {
    std::string sender;
    std::string text;
};

}  // namespace desktop
