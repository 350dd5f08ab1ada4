#pragma once

// Which room the simulated client signs on to: the local room, or an IRC channel set up
// from --irc and the irc_* settings.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/irc_settings.h"
#include "app/options.h"
#include "bot/settings.h"
#include "client/irc_room.h"
#include "client/room_service.h"

namespace infobot {

// Returns the room service the options ask for: the local room, or an IRC channel set up
// from the irc_* settings; its happenings go to log. nullptr (with the reason in the log)
// when the address or the settings are not usable.
std::unique_ptr<client::RoomService> MakeRoomService(const Options& options,
                                                     const Settings& settings,
                                                     std::function<void(std::string_view)> log);

}  // namespace infobot
