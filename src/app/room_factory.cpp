#include "app/room_factory.h"

#include <chrono>

#include "bot/log.h"
#include "client/irc_room.h"
#include "client/local_room.h"

namespace infobot {

std::unique_ptr<client::RoomService> MakeRoomService(const Options& options,
                                                     std::function<void(std::string_view)> log) {
    if (options.irc.empty()) return std::make_unique<client::LocalRoom>(options.room);
    const auto address = client::ParseIrcUrl(options.irc);
    if (!address) {
        log(infobot::Tagged(LogLevel::kError,
                            "not an IRC address (irc://HOST[:PORT]/CHANNEL): " + options.irc));
        return nullptr;
    }
    client::IrcRoomOptions irc;
    irc.address = *address;
    const auto start = std::chrono::steady_clock::now();
    auto now = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    return std::make_unique<client::IrcRoom>(irc, now, std::move(log));
}

}  // namespace infobot
