#pragma once

// The network side of the simulated chat client: a service that signs the client on, puts
// it into a room and carries what is said there. LocalRoom runs in-process; IrcRoom speaks
// to a real IRC server.

#include <cstddef>
#include <string>
#include <vector>

namespace client {

// What a room service tells the client. Called on the client's thread.
class RoomEvents {
public:
    virtual ~RoomEvents() = default;
    // The client is signed on under screen_name (the name actually held).
    virtual void OnSignedOn(const std::string& screen_name) = 0;
    // The client is now in the room with this title.
    virtual void OnJoined(const std::string& room_title) = 0;
    // A line shown in the room: a person's line, or a notice from "OnlineHost"
    // (common/room_notice.h).
    virtual void OnLine(const std::string& sender, const std::string& text) = 0;
    // The people in the room now, in the room's order.
    virtual void OnPeople(const std::vector<std::string>& people) = 0;
    // The service can take another line (called again and again while it can).
    virtual void OnReadyForLine() {}
};

// How fast the client may speak and how much one person may say in the room: the settings
// send_burst, send_interval and flood_*.
struct RoomLimits {
    int send_burst = 4;
    double send_interval = 1.0;
    std::size_t flood_lines = 8;
    double flood_seconds = 20;
    double flood_ignore_seconds = 120;
};

// Whom a line said answers: a person, and whether they are a member (have a row). An empty
// name is the bot's own business (a greeting, a timed line), which counts as a member's.
struct Addressee {
    std::string name;
    bool member = true;

    bool guest() const { return !name.empty() && !member; }
};

class RoomService {
public:
    virtual ~RoomService() = default;
    // Signs on as screen_name and joins the service's first room; events go to events.
    virtual void SignOn(const std::string& screen_name, RoomEvents& events) = 0;
    // Leaves the current room for the room named (a private room by name).
    virtual void Join(const std::string& room) = 0;
    // Says text in the current room from the client's account: one line of the room,
    // however the service has to carry it.
    virtual void Say(const std::string& text) = 0;
    // The lines said from now on answer addressee. A service may send them in turns,
    // members first, and take more lines for guests than for members.
    virtual void Answering(const Addressee& /*addressee*/) {}
    // Returns whether replies to guests wait apart and go out in turns, paced by the service.
    virtual bool SendsGuestsInTurns() const { return false; }
    // Returns whether the service takes another line (for the addressee last named) now;
    // while it does not, the client
    // holds its line (nothing said is ever dropped) until OnReadyForLine.
    virtual bool CanTakeLine() const { return true; }
    // Removes name from the current room, where the client has the right to.
    virtual void Eject(const std::string& name) = 0;
    // Does pending network work; nothing for an in-process room.
    virtual void Poll() = 0;
    // Sleeps up to seconds until the network has work; an in-process room returns at once.
    virtual void Wait(double /*seconds*/) {}
    // Sleeps up to seconds until the network has work or descriptor fd can be read (so a
    // console serves the room and its input at once); returns whether fd can be read. An
    // in-process room has no work of its own and waits for fd alone.
    virtual bool WaitOrRead(double seconds, int fd);
    // Returns whether lines said are still waiting to go out.
    virtual bool HasPendingOutput() const { return false; }
    // The bot is stopping: lines still waiting go out as fast as the connection takes them,
    // without pacing, so the last words and the sign-off leave in a bounded time.
    virtual void Hurry() {}
    // Signs off with reason once the lines still waiting have gone out.
    virtual void SignOff(const std::string& /*reason*/) {}
    // Puts new limits to use from now on; false when the service has none (an in-process
    // room, which the bot's own pace alone slows).
    virtual bool ApplyLimits(const RoomLimits& /*limits*/) { return false; }
};

#ifdef _WIN32
// Whether a read of descriptor fd (a pipe, a console or a file) would not block.
bool DescriptorReadable(int fd);
#endif

}  // namespace client
