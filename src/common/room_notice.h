#pragma once

// The room's notices of people arriving and leaving: the lines a room service shows from
// the sender "OnlineHost", and the bot reads back. Both sides spell them from here.

#include <string>
#include <string_view>

namespace infobot {

// The sender of the room's arrival and departure notices.
inline constexpr std::string_view kOnlineHost = "OnlineHost";
// What follows the name in an arrival notice, after a blank.
inline constexpr std::string_view kArrivalText = "has entered the room.";
// What follows the name in a departure notice, after a blank.
inline constexpr std::string_view kDepartureText = "has left the room.";

// Returns the notice that name has entered the room.
inline std::string ArrivalNotice(std::string_view name) {
    return std::string(name) + " " + std::string(kArrivalText);
}

// Returns the notice that name has left the room.
inline std::string DepartureNotice(std::string_view name) {
    return std::string(name) + " " + std::string(kDepartureText);
}

// Returns the name an arrival or departure notice is about; empty for any other line.
inline std::string_view NoticeSubject(std::string_view notice) {
    for (const std::string_view phrase : {kArrivalText, kDepartureText}) {
        if (notice.size() > phrase.size() + 1 && notice.ends_with(phrase) &&
            notice[notice.size() - phrase.size() - 1] == ' ') {
            return notice.substr(0, notice.size() - phrase.size() - 1);
        }
    }
    return {};
}

}  // namespace infobot
