#include <io.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "client/room_service.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace client {
namespace {

// Whether a read of handle would not block: data waits in a pipe or the pipe is closed, a
// console has input, or it is a file.
bool Readable(HANDLE handle) {
    switch (GetFileType(handle)) {
        case FILE_TYPE_PIPE: {
            DWORD waiting = 0;
            return PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) == FALSE ||
                   waiting > 0;
        }
        case FILE_TYPE_CHAR:
            return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        default:
            return true;
    }
}

}  // namespace

bool DescriptorReadable(int fd) {
    const HANDLE handle =
        fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    return handle != INVALID_HANDLE_VALUE && Readable(handle);
}

bool RoomService::WaitOrRead(double seconds, int fd) {
    // Pipes cannot be waited on, so the descriptor is looked at every few milliseconds.
    const HANDLE handle =
        fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::min(std::max(seconds, 0.0), 86400.0)));
    for (;;) {
        if (handle != INVALID_HANDLE_VALUE && Readable(handle)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        const std::chrono::steady_clock::duration step = std::chrono::milliseconds(5);
        std::this_thread::sleep_for(std::min(deadline - now, step));
    }
}

}  // namespace client
