#include "app/room_factory.h"

#include <chrono>

#include "client/irc_room.h"
#include "client/local_room.h"

namespace infobot {

std::unique_ptr<client::RoomService> MakeRoomService(const Options& options, std::ostream& log) {
    if (options.irc.empty()) return std::make_unique<client::LocalRoom>(options.room);
    const auto address = client::ParseIrcUrl(options.irc);
    if (!address) {
        log << "not an IRC address (irc://HOST[:PORT]/CHANNEL): " << options.irc << "\n";
        return nullptr;
    }
    client::IrcRoomOptions irc;
    irc.address = *address;
    const auto start = std::chrono::steady_clock::now();
    auto now = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    auto write = [&log](std::string_view line) {
        log << line << "\n";
        log.flush();
    };
    return std::make_unique<client::IrcRoom>(irc, now, write);
}

}  // namespace infobot
