#include "app/room_factory.h"

#include "client/local_room.h"

namespace infobot {

std::unique_ptr<client::RoomService> MakeRoomService(const Options& options, std::ostream& log) {
    if (!options.irc.empty()) {
        log << "IRC rooms are not available in this build\n";
        return nullptr;
    }
    return std::make_unique<client::LocalRoom>(options.room);
}

}  // namespace infobot
