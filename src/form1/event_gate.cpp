/*
 * Decides whether an action runs at once, goes to post, or waits in deferred_.
 */
#include "form1/event_gate.h"

#include <utility>

namespace infobot::form1 {

void EventGate::Run(std::function<void()> action) {
    if (!busy || !busy()) {
        action();
    } else if (post) {
        post(std::move(action));
    } else {
        deferred_.push_back(std::move(action));
    }
}

void EventGate::RunDeferred() {
    std::vector<std::function<void()>> actions;
    // Run may push a still-waiting action back into deferred_, so the loop walks a detached list.
    actions.swap(deferred_);
    for (auto& action : actions) Run(std::move(action));
}

}  // namespace infobot::form1
