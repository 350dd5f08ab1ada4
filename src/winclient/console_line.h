#pragma once

// A line of the console that started winclient.exe, handed to the client's frame window as
// WM_COPYDATA with this tag: the send returns once the client has taken the line and the
// room has shown what it shows of it, so the console needs no answer on the client's standard
// output (one message instead of two pipes and the threads that read them).

#include <cstdint>

namespace winclient {

inline constexpr std::uintptr_t kConsoleLineData = 0x696E666F;  // "info"

}  // namespace winclient
