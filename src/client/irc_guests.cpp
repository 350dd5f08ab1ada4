// The IRC room's replies to guests: they wait apart from the members' and go out in turns,
// and a flood of them is dropped beyond what the room keeps, and logged once.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "client/irc_room.h"
#include "common/text.h"

namespace client {
namespace {

// Guest names remembered for a flood's log line; beyond, it says "at least".
constexpr std::size_t kCountedGuests = 65536;

}  // namespace

void IrcRoom::QueueForGuest(std::vector<Outgoing> pieces) {
    for (Outgoing& piece : pieces) {
        piece.to_guest = true;
        piece.queued_after = lines_written_;
        piece.guest = addressee_.name;
    }
    if (!guest_lines_.Push(addressee_.name, std::move(pieces))) DropForGuest(addressee_.name);
}

void IrcRoom::DropForGuest(const std::string& guest) {
    if (!guest_flood_.active) {
        guest_flood_ = GuestFlood{};
        guest_flood_.active = true;
        guest_flood_.since = now_();
    }
    ++guest_flood_.dropped;
    if (!guest.empty() && guest_flood_.guests.size() < kCountedGuests) {
        guest_flood_.guests.insert(guest);
    }
}

IrcRoom::Source IrcRoom::NextSource() const {
    if (!queue_.empty() && queue_.front().kind == Kind::kControl) return Source::kQueue;
    if (state_ == State::kRegistering) return Source::kNone;
    // The rest of a guest's line goes first, so that a line's pieces stay together; the
    // guests' turns come when only QUIT (or nothing) waits besides them.
    const bool guests_next =
        guest_lines_.InLine() ||
        (!guest_lines_.empty() && (queue_.empty() || queue_.front().kind == Kind::kQuit));
    if (guests_next) return in_channel_ ? Source::kGuests : Source::kNone;
    if (queue_.empty() || (queue_.front().kind == Kind::kChat && !in_channel_))
        return Source::kNone;
    return Source::kQueue;
}

bool IrcRoom::TakeNext(Outgoing& next) {
    switch (NextSource()) {
        case Source::kNone:
            return false;
        case Source::kQueue:
            next = std::move(queue_.front());
            queue_.pop_front();
            return true;
        case Source::kGuests:
            if (guest_lines_.InLine()) {
                next = guest_lines_.Pop();
                return true;
            }
            next = guest_lines_.Pop();
            if (lines_written_ - next.queued_after <= kGuestLinePassed) return true;
            // Too late to go out safely: the rest of its line goes with it.
            while (guest_lines_.InLine()) guest_lines_.Pop();
            DropForGuest(next.guest);
            return TakeNext(next);
    }
    return false;
}

void IrcRoom::EndGuestFlood() {
    if (!guest_flood_.active) return;
    const std::size_t guests = guest_flood_.guests.size();
    log_("warning: IRC: room flood over after " +
         infobot::DecimalText(std::llround(now_() - guest_flood_.since)) +
         " s: " + std::to_string(guest_flood_.dropped) + " replies to " +
         (guests >= kCountedGuests ? "at least " : "") + std::to_string(guests) +
         " guests dropped (at most " + std::to_string(kGuestLines) + " wait for guests, " +
         std::to_string(kGuestLinesEach) + " for one), " + std::to_string(guest_flood_.ignored) +
         " people ignored for flooding; members were answered first");
    guest_flood_ = GuestFlood{};
}

}  // namespace client
