#pragma once

// The IRC room's settings: send_burst, send_interval, flood_* and the irc_* keys.

#include <string>

#include "bot/settings.h"
#include "client/irc_room.h"
#include "client/room_service.h"

namespace infobot {

// Fills the room's pacing and flood limits from send_burst, send_interval and flood_*;
// returns the problem, or an empty string.
std::string RoomLimitsFromSettings(const Settings& settings, client::RoomLimits& limits);

// Fills the IRC options from those limits and the irc_* settings; returns the problem, or an
// empty string.
std::string IrcOptionsFromSettings(const Settings& settings, client::IrcRoomOptions& irc);

}  // namespace infobot
