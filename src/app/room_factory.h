#pragma once

#include <memory>
#include <ostream>

#include "app/options.h"
#include "client/room_service.h"

namespace infobot {

// Returns the room service the options ask for: the local room, or an IRC channel.
std::unique_ptr<client::RoomService> MakeRoomService(const Options& options, std::ostream& log);

}  // namespace infobot
