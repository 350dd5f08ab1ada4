/*
 * Compares each new list with the last one through sets of lower-case names, then keeps the new
 * list for the next comparison.
 */
#include "client/people_list.h"

#include <unordered_set>

#include "common/text.h"

namespace client {

PeopleChange PeopleList::Update(const std::vector<std::string>& names) {
    // Two connections of one account are one person of the room.
    std::vector<std::string> now;
    std::unordered_set<std::string> after;
    for (const std::string& name : names) {
        if (after.insert(infobot::LCase(name)).second) now.push_back(name);
    }
    PeopleChange change;
    // This comparison heeds case and order: "Ann" turned into "ann", or two people swapped, sets
    // changed but leaves arrivals and departures empty.
    if (now == names_) return change;
    change.changed = true;
    std::unordered_set<std::string> before;
    for (const std::string& name : names_) {
        before.insert(infobot::LCase(name));
        if (!after.contains(infobot::LCase(name))) change.departures.push_back(name);
    }
    for (const std::string& name : now) {
        if (!before.contains(infobot::LCase(name))) change.arrivals.push_back(name);
    }
    names_ = std::move(now);
    return change;
}

}  // namespace client
