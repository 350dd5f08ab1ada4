// The IRC room as the client sees it: signing on, the lines said, the room asked for, and
// signing off. The socket and the queue of outgoing lines are in irc_connection.cpp, the
// table of the server's messages in irc_dispatch.cpp, registration and the channel's lines
// in irc_protocol.cpp, capabilities and SASL in irc_cap.cpp, the people in irc_people.cpp.

#include "client/irc_room.h"

#include "client/irc_names.h"
#include "client/irc_text.h"
#include "client/line_split.h"

namespace client {
namespace {

constexpr std::size_t kMaxLine = 510;  // an IRC line without its CRLF
// The longest line a server may send: 8191 bytes of message tags and a 512-byte message.
// Anything longer is garbage and is dropped as it arrives, so it costs no more than this.
constexpr std::size_t kLineCap = 8191 + 512;

}  // namespace

IrcRoom::IrcRoom(IrcRoomOptions options, TimeSource now, Log log)
    : options_(std::move(options)),
      now_(std::move(now)),
      log_(std::move(log)),
      flood_(options_.flood_lines, options_.flood_seconds, options_.flood_ignore_seconds),
      reader_(kLineCap),
      pacer_(options_.flood_burst, options_.flood_interval) {
    options_.tls.enabled = options_.address.tls;
    channel_ = options_.address.channel;
    own_name_ = nick_;
}

IrcRoom::~IrcRoom() {
    if (!transport_.open()) return;
    // Best effort: whatever is buffered and a QUIT, without waiting.
    if (state_ == State::kRegistering || state_ == State::kRegistered) {
        out_ += "QUIT :bye\r\n";
        std::string ignored;
        transport_.Write(out_.data(), out_.size(), ignored);
    }
}

void IrcRoom::SignOn(const std::string& screen_name, RoomEvents& events) {
    events_ = &events;
    base_nick_ = NickFromScreenName(screen_name);
    nick_ = base_nick_;
    Connect();
}

void IrcRoom::Join(const std::string& room) {
    if (room.empty() || !events_) return;
    const std::string channel = ChannelFor(room);
    if (IsMyChannel(channel)) return;
    if (in_channel_) SendFirst("PART", {channel_});
    channel_ = channel;
    in_channel_ = false;
    if (state_ == State::kRegistered) SendFirst("JOIN", {channel_});
}

void IrcRoom::Say(const std::string& text) {
    if (!events_ || state_ == State::kQuit || text.empty()) return;
    // The room shows the line as typed; the network gets it as IRC text, in pieces that fit.
    const std::string rendered = OneLine(RenderIrcText(OneLine(text)));
    std::vector<Outgoing> pieces;
    for (std::string& piece : SplitLine(rendered, MessageRoom())) {
        const auto line = FormatIrcLine("PRIVMSG", {channel_, std::move(piece)});
        if (line) pieces.push_back(Outgoing{*line, Kind::kChat, true, false, {}});
    }
    // A line that renders as nothing is still one line of the room, though nothing goes out.
    if (pieces.empty()) pieces.push_back(Outgoing{"", Kind::kChat, true, false, {}});
    pieces.back().last = true;
    pieces.back().shown = text;
    if (addressee_.guest()) {
        QueueForGuest(std::move(pieces));
        return;
    }
    for (Outgoing& piece : pieces) Queue(std::move(piece));
}

void IrcRoom::SignOff(const std::string& reason) {
    if (!transport_.open() || state_ == State::kConnecting || state_ == State::kWaiting) {
        Disconnect("signed off");
        state_ = State::kIdle;
        return;
    }
    if (state_ == State::kQuit) return;
    Send("QUIT", {reason}, Kind::kQuit);
}

std::size_t IrcRoom::MessageRoom() const {
    // The server relays ":nick!user@host PRIVMSG #channel :text" and the whole must fit in
    // 510 bytes; until our own JOIN tells us our host, assume the longest one.
    const std::size_t prefix = own_prefix_.empty()
                                   ? nick_.size() + 1 + options_.user.size() + 1 + 1 + 63
                                   : own_prefix_.size();
    const std::size_t overhead =
        1 + prefix + 1 + std::string_view("PRIVMSG ").size() + channel_.size() + 2;
    return overhead + 64 > kMaxLine ? 64 : kMaxLine - overhead;
}

}  // namespace client
