#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "app/options.h"
#include "client/room_service.h"

namespace infobot {

// Returns the room service the options ask for: the local room, or an IRC channel; its
// happenings go to log.
std::unique_ptr<client::RoomService> MakeRoomService(const Options& options,
                                                     std::function<void(std::string_view)> log);

}  // namespace infobot
