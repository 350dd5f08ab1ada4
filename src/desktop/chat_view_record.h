#pragma once

// A transcript line between two processes. A pointer to the caller's ChatViewLine means
// nothing in another process, so there the view answers CV_GETLINERECORD with the address,
// in its own memory, of a record the reader copies with ReadProcessMemory:
//
//   +0  uint32 the line's index        +4  uint32 sender bytes S     +8  uint32 text bytes T
//   +12 the sender, S bytes of UTF-8   then the text, T bytes of UTF-8
//
// The view keeps a record as long as it holds the line; the index tells the reader that the
// record it copied is still the line it asked for.

#include <cstddef>
#include <cstdint>

#include "desktop/chat_view.h"

namespace desktop {

// wParam: an index. Returns the record's address; 0 when the view has not shown the line yet,
// kLineRecordGone when it no longer holds it (records are aligned, so no record is there).
inline constexpr std::uint32_t CV_GETLINERECORD = WM_USER + 0x310;
inline constexpr std::uintptr_t kLineRecordGone = 1;

inline constexpr std::size_t kLineRecordHeader = 12;
// Longer fields are taken as a damaged record.
inline constexpr std::uint32_t kLineRecordMaxField = 1u << 20;

}  // namespace desktop
