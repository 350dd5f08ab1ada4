#pragma once

// The people of a room as last reported, and who came and went when a new list arrives: a
// network that reports its people as a whole list (IRC's names and accounts) gives the room
// its arrival and departure notices from the difference. Any room service can use it.

#include <string>
#include <vector>

namespace client {

// What a new list changed. Names are compared without regard to case.
struct PeopleChange {
    bool changed = false;                 // the list is not the one before
    std::vector<std::string> departures;  // names no longer there, in the old list's order
    std::vector<std::string> arrivals;    // names new there, in the new list's order
};

class PeopleList {
public:
    // The people in the room's order, each name once.
    const std::vector<std::string>& names() const { return names_; }
    // Takes names as the room's people now (a name that comes again, in any case, counts
    // once, where it first appears); returns what changed.
    PeopleChange Update(const std::vector<std::string>& names);
    // Nobody is known to be there (a new room whose list is still to come).
    void Clear() { names_.clear(); }

private:
    std::vector<std::string> names_;
};

}  // namespace client
