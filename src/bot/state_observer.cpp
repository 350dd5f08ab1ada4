/*
 * Drops every registration of an observer, matched by pointer, keeping the others' order.
 */
#include "bot/state_observer.h"

#include <algorithm>

namespace infobot {

void StateObservers::Remove(StateObserver* observer) { std::erase(observers_, observer); }

}  // namespace infobot
