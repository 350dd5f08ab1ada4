#pragma once

// An in-process chat service: people enter, speak and leave by name in the room the client
// is in, and the service announces arrivals and departures as "OnlineHost".

#include <map>
#include <string>
#include <vector>

#include "client/room_service.h"

namespace client {

class LocalRoom final : public RoomService {
public:
    explicit LocalRoom(std::string first_room = "Lobby");

    // RoomService
    void SignOn(const std::string& screen_name, RoomEvents& events) override;
    void Join(const std::string& room) override;
    void Say(const std::string& text) override;
    void Eject(const std::string& name) override;
    void Poll() override {}

    // The people's side, in the client's current room. Enter and Leave announce the change
    // as "OnlineHost" notices; a person already in (or not in) the room is left alone. A
    // person who speaks without having entered is taken to have been there all along.
    void Enter(const std::string& name);
    void Leave(const std::string& name);
    void SayAs(const std::string& name, const std::string& text);

    const std::string& CurrentRoom() const { return current_; }
    const std::vector<std::string>& People() const;

private:
    void Broadcast(const std::string& sender, const std::string& text);
    void SendPeople();

    std::map<std::string, std::vector<std::string>> rooms_;
    std::string current_;
    std::string own_name_;
    RoomEvents* events_ = nullptr;
};

}  // namespace client
