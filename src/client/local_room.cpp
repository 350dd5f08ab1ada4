/*
 * Keeps a list of people for each room name and reports changes in the current one through
 * RoomEvents. The events are called directly, so a listener has handled them before Say, Join or
 * Enter returns. Rooms the client has left keep their other people, who are there again when it
 * comes back.
 */
#include "client/local_room.h"

#include <algorithm>

#include "common/room_notice.h"

namespace client {
namespace {

auto FindPerson(std::vector<std::string>& people, const std::string& name) {
    return std::find(people.begin(), people.end(), name);
}

}  // namespace

LocalRoom::LocalRoom(std::string first_room) : current_(std::move(first_room)) {}

void LocalRoom::SignOn(const std::string& screen_name, RoomEvents& events) {
    own_name_ = screen_name;
    events_ = &events;
    events_->OnSignedOn(own_name_);
    // Join takes the client out of the room in current_, so that is emptied first; the copy keeps
    // the name for the call.
    const std::string first = current_;
    current_.clear();
    Join(first);
}

void LocalRoom::Join(const std::string& room) {
    if (!events_) return;
    if (!current_.empty()) {
        auto& people = rooms_[current_];
        if (const auto it = FindPerson(people, own_name_); it != people.end()) people.erase(it);
    }
    current_ = room;
    auto& people = rooms_[current_];
    if (FindPerson(people, own_name_) == people.end()) people.push_back(own_name_);
    // The joined event goes before the people: SimClient empties its list on it and would lose
    // names sent earlier.
    events_->OnJoined(current_);
    SendPeople();
}

void LocalRoom::Say(const std::string& text) { Broadcast(own_name_, text); }

void LocalRoom::Eject(const std::string& name) {
    if (name == own_name_) return;
    Leave(name);
}

void LocalRoom::Enter(const std::string& name) {
    auto& people = rooms_[current_];
    if (name.empty() || FindPerson(people, name) != people.end()) return;
    people.push_back(name);
    Broadcast(std::string(infobot::kOnlineHost), infobot::ArrivalNotice(name));
    SendPeople();
}

void LocalRoom::Leave(const std::string& name) {
    auto& people = rooms_[current_];
    const auto it = FindPerson(people, name);
    if (it == people.end()) return;
    people.erase(it);
    Broadcast(std::string(infobot::kOnlineHost), infobot::DepartureNotice(name));
    SendPeople();
}

void LocalRoom::SayAs(const std::string& name, const std::string& text) {
    // Whoever speaks is in the room: someone not yet listed was there before anyone looked,
    // so they join the people list without an arrival notice (and can leave with one).
    auto& people = rooms_[current_];
    if (name != infobot::kOnlineHost && !name.empty() && FindPerson(people, name) == people.end()) {
        people.push_back(name);
        SendPeople();
    }
    Broadcast(name, text);
}

const std::vector<std::string>& LocalRoom::People() const {
    static const std::vector<std::string> kNobody;
    const auto it = rooms_.find(current_);
    return it == rooms_.end() ? kNobody : it->second;
}

// Before SignOn there is no listener and nothing is reported, but Enter still lists people in the
// first room, and the client finds them there when it signs on.
void LocalRoom::Broadcast(const std::string& sender, const std::string& text) {
    if (events_) events_->OnLine(sender, text);
}

void LocalRoom::SendPeople() {
    if (events_) events_->OnPeople(People());
}

}  // namespace client
