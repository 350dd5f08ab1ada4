#include "client/room_service.h"

#include <poll.h>

#include <algorithm>
#include <cmath>

namespace client {

bool RoomService::WaitOrRead(double seconds, int fd) {
    const int ms = static_cast<int>(std::ceil(std::max(seconds, 0.0) * 1000));
    pollfd p{fd, POLLIN, 0};
    // A negative descriptor is skipped by poll, which then just sleeps.
    return ::poll(&p, 1, ms) > 0 && fd >= 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace client
