/*
 * Wakes a sleeping waiter through a non-blocking pipe, whose bytes carry no meaning beyond being
 * there.
 */
#include "app/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace infobot {

WakePipe::WakePipe() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        read_ = ends[0];
        write_ = ends[1];
    }
}

WakePipe::~WakePipe() {
    if (read_ >= 0) ::close(read_);
    if (write_ >= 0) ::close(write_);
}

void WakePipe::Wake() {
    if (write_ < 0) return;
    const char byte = 1;
    // A full pipe already wakes the waiter.
    [[maybe_unused]] const ssize_t ignored = ::write(write_, &byte, 1);
}

void WakePipe::Drain() {
    if (read_ < 0) return;
    char bytes[64];
    // Several wakes may have piled up; O_NONBLOCK makes read fail on the empty pipe, which ends
    // the loop.
    while (::read(read_, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace infobot
