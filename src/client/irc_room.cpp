#include "client/irc_room.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "bot/text.h"
#include "client/irc_text.h"

namespace client {
namespace {

constexpr std::size_t kMaxLine = 510;  // an IRC line without its CRLF
// The longest line a server may send: 8191 bytes of message tags and a 512-byte message.
// Anything longer is garbage and is dropped as it arrives, so it costs no more than this.
constexpr std::size_t kLineCap = 8191 + 512;
constexpr std::size_t kReadChunk = 4096;        // read at most this per recv
constexpr std::size_t kReadPerPoll = 64 * 1024;  // then let the rest of the program run
constexpr double kConnectTimeout = 30;         // seconds to finish TCP connect
constexpr double kRegisterTimeout = 60;        // seconds from connect to the welcome
constexpr std::size_t kShortNick = 9;          // the nick length every server accepts
constexpr char kFallbackNick[] = "InfoBot";
constexpr char kOnlineHost[] = "OnlineHost";

bool IsNickChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("[]\\`_^{|}-", c) != nullptr;
}

// Returns a valid nick made from a screen name: blanks dropped, other odd characters '_'.
std::string NickFromScreenName(std::string_view screen_name) {
    std::string nick;
    for (const char c : infobot::StripSpaces(screen_name)) nick += IsNickChar(c) ? c : '_';
    if (nick.empty()) return kFallbackNick;
    if ((nick[0] >= '0' && nick[0] <= '9') || nick[0] == '-') nick.insert(0, "_");
    return nick;
}

// The nick tried k-th: the name, then name_, name1, name2, ..., each within max_length.
std::string NickCandidate(const std::string& base, std::size_t k, std::size_t max_length) {
    const std::string suffix = k == 0 ? "" : k == 1 ? "_" : std::to_string(k - 1);
    const std::size_t keep = max_length > suffix.size() ? max_length - suffix.size() : 1;
    return base.substr(0, std::min(base.size(), keep)) + suffix;
}

// Returns text with CR, LF and NUL replaced by blanks: one chat line stays one IRC line.
std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    return out;
}

// Returns the byte length of at most max bytes of text that ends on a UTF-8 character
// boundary (never 0 for a non-empty text).
std::size_t Utf8Cut(std::string_view text, std::size_t max) {
    if (text.size() <= max) return text.size();
    const std::size_t cut = infobot::Utf8PrefixLength(text, max);
    return cut == 0 ? max : cut;
}

// Removes the mIRC formatting codes (bold, colour, italics, ...) from chat text.
std::string StripFormatting(std::string_view text) {
    std::string out;
    const auto digit = [&](std::size_t i) {
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    };
    const auto hex = [&](std::size_t i) {
        return i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\x03') {
            // ^C[fg[,bg]], each one or two digits; a background only after a foreground.
            if (!digit(i + 1)) continue;
            for (int n = 0; n < 2 && digit(i + 1); ++n) ++i;
            if (i + 1 < text.size() && text[i + 1] == ',' && digit(i + 2)) {
                ++i;
                for (int n = 0; n < 2 && digit(i + 1); ++n) ++i;
            }
        } else if (c == '\x04') {
            // ^D[RRGGBB[,RRGGBB]]
            int n = 0;
            while (n < 6 && hex(i + 1)) {
                ++i;
                ++n;
            }
            if (n == 6 && i + 1 < text.size() && text[i + 1] == ',' && hex(i + 2)) {
                ++i;
                for (int m = 0; m < 6 && hex(i + 1); ++m) ++i;
            }
        } else if (std::strchr("\x02\x0f\x11\x16\x1d\x1e\x1f", c) == nullptr || c == '\0') {
            out += c;
        }
    }
    return out;
}

// Returns the channel title shown for a channel name: without its leading '#'.
std::string RoomTitle(std::string_view channel) {
    if (!channel.empty() && std::strchr("#&+!", channel[0]) != nullptr) channel.remove_prefix(1);
    return std::string(channel);
}

// Returns the channel for a room name typed by a person: '#' + name, blanks and the
// characters channel names cannot hold as '_'.
std::string ChannelFor(std::string_view room) {
    std::string channel = "#";
    for (const char c : room) {
        channel +=
            (c == ' ' || c == ',' || c == '\x07' || c == '\r' || c == '\n' || c == '\0') ? '_' : c;
    }
    return channel;
}

// Returns the text a log line may show of raw network bytes: printable, at most 200 bytes.
std::string Printable(std::string_view raw) {
    std::string out;
    for (const char c : raw.substr(0, std::min<std::size_t>(raw.size(), 200))) {
        out += (static_cast<unsigned char>(c) < 32) ? '?' : c;
    }
    return out;
}

}  // namespace

std::optional<IrcAddress> ParseIrcUrl(std::string_view url) {
    constexpr std::string_view kScheme = "irc://";
    if (url.size() < kScheme.size() || infobot::LCase(url.substr(0, kScheme.size())) != kScheme) {
        return std::nullopt;
    }
    url.remove_prefix(kScheme.size());
    const std::size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view authority = url.substr(0, slash);
    std::string_view path = url.substr(slash + 1);
    IrcAddress address;
    // The port: after the closing bracket of an IPv6 host, else after the last ':'.
    std::string_view port;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        address.host = std::string(authority.substr(1, close - 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return std::nullopt;
            port = rest.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        address.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (address.host.empty() || address.host.find_first_of(" @/?#") != std::string::npos) {
        return std::nullopt;
    }
    if (!port.empty() || authority.find(':') != std::string_view::npos) {
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        const int value = std::stoi(std::string(port));
        if (value < 1 || value > 65535) return std::nullopt;
        address.port = static_cast<std::uint16_t>(value);
    }
    // Channel: the path up to ",flags", "?key" or a further '/'; "%23" stands for '#'.
    path = path.substr(0, std::min(path.find_first_of(",?/"), path.size()));
    std::string channel;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() &&
            std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
            channel +=
                static_cast<char>(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            channel += path[i];
        }
    }
    if (channel.empty() || std::strchr("#&+!", channel[0]) == nullptr) channel.insert(0, "#");
    if (channel.size() < 2 ||
        channel.find_first_of(std::string_view(" ,\x07\r\n\0", 6)) != std::string::npos) {
        return std::nullopt;
    }
    address.channel = channel;
    return address;
}

IrcRoom::IrcRoom(IrcRoomOptions options, TimeSource now, Log log)
    : options_(std::move(options)),
      now_(std::move(now)),
      log_(std::move(log)),
      flood_(options_.flood_lines, options_.flood_seconds, options_.flood_ignore_seconds) {
    options_.flood_burst = std::max(options_.flood_burst, 1);
    channel_ = options_.address.channel;
}

IrcRoom::~IrcRoom() {
    if (fd_ < 0) return;
    // Best effort: whatever is buffered and a QUIT, without waiting.
    if (state_ != State::kQuit) out_ += "QUIT :bye\r\n";
    ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd_);
}

void IrcRoom::SignOn(const std::string& screen_name, RoomEvents& events) {
    events_ = &events;
    base_nick_ = NickFromScreenName(screen_name);
    nick_ = base_nick_;
    Connect();
}

void IrcRoom::Connect() {
    const double now = now_();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options_.address.port);
    const int error = ::getaddrinfo(options_.address.host.c_str(), port.c_str(), &hints, &found);
    if (error != 0) {
        state_ = State::kConnecting;  // so that Disconnect schedules the next attempt
        Disconnect(std::string("cannot resolve ") + options_.address.host + ": " +
                   gai_strerror(error));
        return;
    }
    int fd = -1;
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    state_ = State::kConnecting;
    state_since_ = now;
    if (fd < 0) {
        Disconnect("cannot connect to " + options_.address.host + ":" + port);
        return;
    }
    fd_ = fd;
    log_("IRC: connecting to " + options_.address.host + ":" + port);
}

void IrcRoom::FinishConnect() {
    const double now = now_();
    state_ = State::kRegistering;
    state_since_ = last_heard_ = tokens_at_ = now;
    ping_sent_ = false;
    tokens_ = options_.flood_burst;
    in_.clear();
    skipping_ = false;
    out_.clear();
    awaiting_echo_.clear();
    echo_message_ = false;
    nick_index_ = 0;
    nick_max_ = 30;
    nick_ = NickCandidate(base_nick_, 0, nick_max_);
    log_("IRC: connected");
    // Registration waits for "CAP END" on servers that know CAP; the others ignore the request.
    SendFirst("CAP", {"REQ", "echo-message"});
    SendFirst("NICK", {nick_});
    SendFirst("USER", {options_.user, "0", "*", options_.real_name});
}

void IrcRoom::Disconnect(std::string_view reason) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    in_.clear();
    skipping_ = false;
    out_.clear();
    // Pieces written but not echoed: whether the room saw them is unknown, so nothing is shown.
    awaiting_echo_.clear();
    names_pending_.clear();
    in_channel_ = false;
    // Only channel lines wait for the next connection; the rest belongs to this one.
    std::erase_if(queue_, [](const Outgoing& o) { return o.kind != Kind::kChat; });
    if (state_ == State::kQuit || state_ == State::kIdle) {
        state_ = State::kIdle;
        log_("IRC: closed (" + std::string(reason) + ")");
        return;
    }
    const double delay = std::min(options_.reconnect_max,
                                  options_.reconnect_min * std::pow(2.0, std::min(failures_, 30)));
    ++failures_;
    state_ = State::kWaiting;
    next_attempt_ = now_() + delay;
    log_("IRC: " + std::string(reason) + "; reconnecting in " +
         infobot::DecimalText(std::llround(delay)) + " s");
}

void IrcRoom::Poll() {
    switch (state_) {
        case State::kIdle:
            return;
        case State::kWaiting:
            if (now_() >= next_attempt_) Connect();
            return;
        case State::kConnecting: {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 0) > 0) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error != 0) {
                    Disconnect(std::string("cannot connect: ") + std::strerror(error));
                    return;
                }
                FinishConnect();
            } else if (now_() - state_since_ > kConnectTimeout) {
                Disconnect("connect timed out");
                return;
            } else {
                return;
            }
            break;
        }
        default:
            break;
    }
    ReadSocket();
    if (fd_ < 0) return;
    const double now = now_();
    if (state_ == State::kRegistering && now - state_since_ > kRegisterTimeout) {
        Disconnect("no welcome from the server");
        return;
    }
    if (now - last_heard_ > 2 * options_.idle_timeout) {
        Disconnect("the server went silent");
        return;
    }
    if (now - last_heard_ > options_.idle_timeout && !ping_sent_) {
        SendFirst("PING", {"infobot"});
        ping_sent_ = true;
    }
    PumpQueue();
    WriteSocket();
}

void IrcRoom::ReadSocket() {
    char buffer[kReadChunk];
    for (std::size_t total = 0; fd_ >= 0 && total < kReadPerPoll;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) {
            Disconnect("connection closed by the server");
            return;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            Disconnect(std::string("connection lost: ") + std::strerror(errno));
            return;
        }
        total += static_cast<std::size_t>(n);
        last_heard_ = now_();
        ping_sent_ = false;
        // Whole lines are handled at once; only the start of an unfinished one is kept.
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        while (fd_ >= 0 && !chunk.empty()) {
            const std::size_t newline = chunk.find('\n');
            const std::string_view part = chunk.substr(0, newline);
            chunk.remove_prefix(newline == std::string_view::npos ? chunk.size() : newline + 1);
            if (!skipping_) {
                if (in_.size() + part.size() > kLineCap) {
                    log_("IRC: overlong line skipped");
                    in_.clear();
                    skipping_ = true;
                } else {
                    in_.append(part);
                }
            }
            if (newline == std::string_view::npos) break;
            if (!skipping_) HandleLine(in_);
            in_.clear();
            skipping_ = false;
        }
    }
}

void IrcRoom::HandleLine(std::string_view raw) {
    const std::string_view line =
        !raw.empty() && raw.back() == '\r' ? raw.substr(0, raw.size() - 1) : raw;
    if (line.empty()) return;
    const auto message = ParseIrcLine(line);
    if (!message) {
        log_("IRC: unreadable line skipped: " + Printable(line));
        return;
    }
    Handle(*message);
}

void IrcRoom::WriteSocket() {
    while (fd_ >= 0 && !out_.empty()) {
        const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            Disconnect(std::string("connection lost: ") + std::strerror(errno));
            return;
        }
        out_.erase(0, static_cast<std::size_t>(n));
    }
    if (fd_ >= 0 && state_ == State::kQuit && out_.empty()) {
        ::shutdown(fd_, SHUT_WR);
        Disconnect("signed off");
    }
}

void IrcRoom::PumpQueue() {
    const double now = now_();
    const double interval = std::max(options_.flood_interval, 0.0);
    tokens_ = interval <= 0
                  ? options_.flood_burst
                  : std::min<double>(options_.flood_burst, tokens_ + (now - tokens_at_) / interval);
    tokens_at_ = now;
    while (!queue_.empty() && tokens_ >= 1 && state_ != State::kQuit) {
        if (queue_.front().kind == Kind::kChat && !in_channel_) break;
        if (state_ == State::kRegistering && queue_.front().kind != Kind::kControl) break;
        Outgoing item = std::move(queue_.front());
        queue_.pop_front();
        out_ += item.line;
        // Without pacing (interval 0) the bucket never runs dry.
        if (!item.line.empty() && interval > 0) tokens_ -= 1;
        if (item.kind == Kind::kQuit) state_ = State::kQuit;
        Written(item);
    }
    if (events_ && CanTakeLine()) events_->OnReadyForLine();
}

void IrcRoom::Written(const Outgoing& item) {
    if (item.last && waiting_lines_ > 0) --waiting_lines_;
    if (!item.piece) return;
    if (echo_message_ && !item.line.empty()) {
        awaiting_echo_.push_back(item.shown);
        return;
    }
    // Without echo-message the server never shows our own lines: show what went out.
    if (item.last && events_) events_->OnLine(nick_, item.shown);
}

void IrcRoom::Send(std::string_view command, const std::vector<std::string>& params, Kind kind) {
    const auto line = FormatIrcLine(command, params);
    if (!line) {
        log_("IRC: refused to send a malformed " + std::string(command));
        return;
    }
    Queue(Outgoing{*line, kind, false, false, {}});
}

void IrcRoom::Queue(Outgoing item) {
    if (item.kind == Kind::kControl) {
        // Control lines go before any channel line still waiting for the channel.
        const auto first_other = std::find_if(queue_.begin(), queue_.end(), [](const Outgoing& o) {
            return o.kind != Kind::kControl;
        });
        queue_.insert(first_other, std::move(item));
        return;
    }
    if (item.last) ++waiting_lines_;
    queue_.push_back(std::move(item));
}

void IrcRoom::SendFirst(std::string_view command, const std::vector<std::string>& params) {
    Send(command, params, Kind::kControl);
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
    std::string_view rest = rendered;
    const std::size_t room = MessageRoom();
    std::vector<Outgoing> pieces;
    while (!rest.empty()) {
        const std::size_t n = Utf8Cut(rest, room);
        const auto line = FormatIrcLine("PRIVMSG", {channel_, std::string(rest.substr(0, n))});
        rest.remove_prefix(n);
        if (line) pieces.push_back(Outgoing{*line, Kind::kChat, true, false, {}});
    }
    // A line that renders as nothing is still one line of the room, though nothing goes out.
    if (pieces.empty()) pieces.push_back(Outgoing{"", Kind::kChat, true, false, {}});
    pieces.back().last = true;
    pieces.back().shown = text;
    for (Outgoing& piece : pieces) Queue(std::move(piece));
}

void IrcRoom::Eject(const std::string& name) {
    if (!events_ || name.empty() || IsMe(name)) return;
    Send("KICK", {channel_, name}, Kind::kChat);
}

void IrcRoom::SignOff(const std::string& reason) {
    if (fd_ < 0 || state_ == State::kConnecting || state_ == State::kWaiting) {
        Disconnect("signed off");
        state_ = State::kIdle;
        return;
    }
    if (state_ == State::kQuit) return;
    Send("QUIT", {reason}, Kind::kQuit);
}

bool IrcRoom::HasPendingOutput() const { return fd_ >= 0 && (!queue_.empty() || !out_.empty()); }

bool IrcRoom::CanTakeLine() const {
    return state_ != State::kQuit &&
           waiting_lines_ < std::max<std::size_t>(options_.max_waiting_lines, 1);
}

bool IrcRoom::WaitOrRead(double seconds, int fd) {
    const double now = now_();
    double timeout = seconds;
    short events = POLLIN;
    if (state_ == State::kWaiting) timeout = std::min(timeout, next_attempt_ - now);
    if (state_ == State::kConnecting || !out_.empty()) events |= POLLOUT;
    const bool sendable = !queue_.empty() && fd_ >= 0 && state_ != State::kConnecting &&
                          (queue_.front().kind != Kind::kChat || in_channel_);
    if (sendable) {
        const double interval = std::max(options_.flood_interval, 0.0);
        timeout = std::min(timeout, tokens_ >= 1 ? 0.0 : (1 - tokens_) * interval);
    }
    const int ms = static_cast<int>(std::ceil(std::max(timeout, 0.0) * 1000));
    // A negative descriptor is skipped by poll: without a socket this just sleeps.
    pollfd p[2] = {{fd_, events, 0}, {fd, POLLIN, 0}};
    return ::poll(p, 2, ms) > 0 && fd >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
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

bool IrcRoom::IsMe(std::string_view nick) const { return IrcLower(nick) == IrcLower(nick_); }

bool IrcRoom::Heard(const std::string& nick) {
    switch (flood_.Note(IrcLower(nick), now_())) {
        case FloodGuard::Verdict::kPass:
            return true;
        case FloodGuard::Verdict::kStartIgnoring:
            log_("IRC: ignoring " + Printable(nick) + " for " +
                 infobot::DecimalText(std::llround(options_.flood_ignore_seconds)) +
                 " s: more than " + std::to_string(options_.flood_lines) + " lines in " +
                 infobot::DecimalText(std::llround(options_.flood_seconds)) + " s");
            return false;
        case FloodGuard::Verdict::kIgnored:
            return false;
    }
    return false;
}

bool IrcRoom::IsMyChannel(std::string_view channel) const {
    return IrcLower(channel) == IrcLower(channel_);
}

void IrcRoom::PeopleChanged() {
    if (events_) events_->OnPeople(people_);
}

void IrcRoom::Handle(const IrcMessage& m) {
    const std::string& c = m.command;
    if (c == "PING") {
        // Answered at once, outside the pacing: a late PONG costs the connection.
        if (const auto pong = FormatIrcLine(
                "PONG", m.params.empty() ? std::vector<std::string>{nick_} : m.params)) {
            out_ += *pong;
        }
    } else if (c == "001") {
        HandleWelcome(m);
    } else if (c == "005") {
        HandleSupport(m);
    } else if (c == "432" || c == "433" || c == "436" || c == "437") {
        HandleNickRejected(m);
    } else if (c == "CAP") {
        HandleCap(m);
    } else if (c == "JOIN") {
        HandleJoin(m);
    } else if (c == "PART") {
        if (!m.params.empty() && IsMyChannel(m.params[0])) HandleDeparture(m.nick, "PART");
    } else if (c == "QUIT") {
        HandleDeparture(m.nick, "QUIT");
    } else if (c == "KICK") {
        if (m.params.size() >= 2 && IsMyChannel(m.params[0])) HandleDeparture(m.params[1], "KICK");
    } else if (c == "NICK") {
        HandleNick(m);
    } else if (c == "PRIVMSG") {
        HandlePrivmsg(m);
    } else if (c == "353" || c == "366") {
        HandleNames(m);
    } else if (c == "404" && m.params.size() >= 2 && IsMyChannel(m.params[1]) &&
               echo_message_ && !awaiting_echo_.empty()) {
        // A piece the channel refused never comes back: the line was not seen whole.
        awaiting_echo_.pop_front();
        log_("IRC: the channel refused a line (404)");
    } else if (c == "ERROR") {
        log_("IRC: server says: " + Printable(m.params.empty() ? "" : m.params.back()));
    } else if (c == "482" || c == "471" || c == "473" || c == "474" || c == "475" || c == "403" ||
               c == "404" || c == "405" || c == "442" || c == "441") {
        std::string text = "IRC: refused (" + c + ")";
        for (std::size_t i = 1; i < m.params.size(); ++i) text += " " + m.params[i];
        log_(Printable(text));
    }
}

void IrcRoom::HandleWelcome(const IrcMessage& m) {
    if (state_ != State::kRegistering) return;
    state_ = State::kRegistered;
    failures_ = 0;
    if (!m.params.empty() && !m.params[0].empty()) nick_ = m.params[0];
    own_prefix_.clear();
    log_("IRC: signed on as " + nick_ + "; joining " + channel_);
    if (events_) events_->OnSignedOn(nick_);
    SendFirst("JOIN", {channel_});
}

void IrcRoom::HandleNickRejected(const IrcMessage& m) {
    if (state_ != State::kRegistering) return;
    if (m.command == "432") {
        // Erroneous: maybe too long for this server; try short forms, then a plain name.
        if (nick_max_ > kShortNick) {
            nick_max_ = kShortNick;
        } else if (base_nick_ != kFallbackNick) {
            base_nick_ = kFallbackNick;
            nick_index_ = 0;
        } else {
            Disconnect("the server accepts no nick");
            return;
        }
    } else {
        ++nick_index_;
    }
    nick_ = NickCandidate(base_nick_, nick_index_, nick_max_);
    log_("IRC: nick taken or refused; trying " + nick_);
    SendFirst("NICK", {nick_});
}

void IrcRoom::HandleCap(const IrcMessage& m) {
    if (m.params.size() < 2) return;
    const std::string sub = infobot::UCase(m.params[1]);
    if (sub != "ACK" && sub != "NAK") return;
    const std::string list = m.params.size() >= 3 ? " " + m.params[2] + " " : "";
    if (sub == "ACK" && list.find(" echo-message ") != std::string::npos) echo_message_ = true;
    if (state_ == State::kRegistering) SendFirst("CAP", {"END"});
}

void IrcRoom::HandleSupport(const IrcMessage& m) {
    for (const std::string& token : m.params) {
        if (!infobot::StartsWith(token, "PREFIX=")) continue;
        const std::size_t close = token.find(')');
        if (close != std::string::npos) mode_prefixes_ = token.substr(close + 1);
    }
}

void IrcRoom::HandleJoin(const IrcMessage& m) {
    if (m.params.empty() || m.nick.empty() || !IsMyChannel(m.params[0])) return;
    if (IsMe(m.nick)) {
        in_channel_ = true;
        own_prefix_ = m.prefix;
        people_.clear();
        names_pending_.clear();
        if (events_) events_->OnJoined(RoomTitle(channel_));
        return;
    }
    const std::string key = IrcLower(m.nick);
    if (std::any_of(people_.begin(), people_.end(),
                    [&](const std::string& p) { return IrcLower(p) == key; })) {
        return;
    }
    people_.push_back(m.nick);
    if (Heard(m.nick) && events_) events_->OnLine(kOnlineHost, m.nick + " has entered the room.");
    PeopleChanged();
}

void IrcRoom::HandleDeparture(const std::string& nick, std::string_view what) {
    if (nick.empty()) return;
    if (IsMe(nick)) {
        if (what == "KICK") {
            // Thrown out: go back in; a ban keeps us out and the refusal is only logged.
            in_channel_ = false;
            log_("IRC: kicked from " + channel_ + "; joining again");
            SendFirst("JOIN", {channel_});
        }
        return;
    }
    const std::string key = IrcLower(nick);
    const auto it = std::find_if(people_.begin(), people_.end(),
                                 [&](const std::string& p) { return IrcLower(p) == key; });
    // A QUIT concerns every channel of the person: only one of ours is news here.
    if (it == people_.end() && what == "QUIT") return;
    if (it != people_.end()) people_.erase(it);
    if (events_ && !flood_.Ignoring(key, now_())) {
        events_->OnLine(kOnlineHost, nick + " has left the room.");
    }
    PeopleChanged();
}

void IrcRoom::HandleNick(const IrcMessage& m) {
    if (m.params.empty() || m.nick.empty() || m.params[0].empty()) return;
    const std::string& new_nick = m.params[0];
    if (IsMe(m.nick)) {
        nick_ = new_nick;
        if (!own_prefix_.empty()) own_prefix_ = new_nick + own_prefix_.substr(m.nick.size());
        if (events_) events_->OnSignedOn(nick_);
    }
    const std::string key = IrcLower(m.nick);
    flood_.Rename(key, IrcLower(new_nick));
    const auto it = std::find_if(people_.begin(), people_.end(),
                                 [&](const std::string& p) { return IrcLower(p) == key; });
    if (it == people_.end()) return;
    *it = new_nick;
    PeopleChanged();
}

void IrcRoom::HandleOwnEcho(const IrcMessage& m) {
    if (awaiting_echo_.empty()) {
        // Not one of ours as far as we know: shown as it came.
        if (m.params.size() >= 2 && IsMyChannel(m.params[0]) && events_) {
            events_->OnLine(nick_, StripFormatting(m.params[1]));
        }
        return;
    }
    const std::string shown = std::move(awaiting_echo_.front());
    awaiting_echo_.pop_front();
    if (!shown.empty() && events_ && m.params.size() >= 2 && IsMyChannel(m.params[0])) {
        events_->OnLine(nick_, shown);
    }
}

void IrcRoom::HandlePrivmsg(const IrcMessage& m) {
    if (m.nick.empty()) return;
    if (echo_message_ && IsMe(m.nick)) {
        HandleOwnEcho(m);
        return;
    }
    if (m.params.size() < 2 || !IsMyChannel(m.params[0]) || !events_) return;
    if (IrcLower(m.nick) == IrcLower(kOnlineHost)) {
        // Room notices come from "OnlineHost"; a person who took that nick must not be able
        // to fake arrivals (and have someone else's messages played back).
        log_("IRC: ignored a line from the nick " + m.nick);
        return;
    }
    const std::string& text = m.params[1];
    if (!Heard(m.nick)) return;
    if (!text.empty() && text[0] == '\x01') {
        // CTCP: only ACTION ("/me waves") is a room line, shown as "* nick waves".
        std::string_view body = std::string_view(text).substr(1);
        if (!body.empty() && body.back() == '\x01') body.remove_suffix(1);
        if (body == "ACTION" || infobot::StartsWith(body, "ACTION ")) {
            const std::string_view rest = body.size() > 7 ? body.substr(7) : std::string_view();
            events_->OnLine(m.nick, "* " + m.nick + " " + StripFormatting(rest));
        }
        return;
    }
    events_->OnLine(m.nick, StripFormatting(text));
}

void IrcRoom::HandleNames(const IrcMessage& m) {
    if (m.params.size() < 2) return;
    if (m.command == "366") {
        if (!IsMyChannel(m.params[1])) return;
        people_ = std::move(names_pending_);
        names_pending_.clear();
        PeopleChanged();
        return;
    }
    if (m.params.size() < 3 || !IsMyChannel(m.params[m.params.size() - 2])) return;
    const std::string& names = m.params.back();
    std::size_t i = 0;
    while (i < names.size()) {
        std::size_t end = names.find(' ', i);
        if (end == std::string::npos) end = names.size();
        std::string_view name = std::string_view(names).substr(i, end - i);
        i = end + 1;
        // Mode prefixes ("@op", "+voice", all of them with multi-prefix) and any "!user@host".
        while (!name.empty() && mode_prefixes_.find(name[0]) != std::string::npos)
            name.remove_prefix(1);
        name = name.substr(0, std::min(name.find('!'), name.size()));
        if (!name.empty()) names_pending_.emplace_back(name);
    }
}

}  // namespace client
