/*
 * Keeps the pieces sent in a first-in, first-out queue, so echoes and refusals have to arrive in
 * sending order.
 */
#include "client/echo_tracker.h"

#include <utility>

namespace client {

void EchoTracker::Sent(std::string shown) { pieces_.push_back(std::move(shown)); }

std::string EchoTracker::Echoed() {
    if (pieces_.empty()) return {};
    std::string shown = std::move(pieces_.front());
    pieces_.pop_front();
    return shown;
}

void EchoTracker::Refused() {
    if (!pieces_.empty()) pieces_.pop_front();
}

}  // namespace client
