/*
 * Wires a simulated client and a bot to one in-memory desktop, whose pumping drives both the
 * room's polling and the bot.
 */
#include "rig/bot_rig.h"

#include <utility>

namespace infobot {

BotRig::BotRig(std::unique_ptr<client::RoomService> room, BotServices services,
               BotRigOptions options)
    : room_(std::move(room)),
      client_(desktop_, *room_),
      bot_(desktop_, std::move(services), std::move(options.data_dir), options.pace) {
    // Set before SignOn, so lines shown during the sign-on are reported too.
    client_.on_line = std::move(options.on_line);
    client_.SignOn(options.screen_name);
    poll_timer_ = desktop_.SetTimer([this] { room_->Poll(); });
}

BotRig::~BotRig() { desktop_.KillTimer(poll_timer_); }

bool BotRig::Settle(std::size_t max_pumps) {
    for (std::size_t i = 0; i < max_pumps; ++i) {
        desktop_.Pump();
        if (bot_.Idle()) return true;
    }
    return bot_.Idle();
}

}  // namespace infobot
