#include "client/irc_room.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "bot/text.h"
#include "client/irc_numerics.h"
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
constexpr double kListingTimeout = 60;         // seconds for the channel's names and accounts
constexpr std::size_t kShortNick = 9;          // the nick length every server accepts
constexpr char kFallbackNick[] = "InfoBot";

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

}  // namespace

IrcRoom::IrcRoom(IrcRoomOptions options, TimeSource now, Log log)
    : options_(std::move(options)),
      now_(std::move(now)),
      log_(std::move(log)),
      flood_(options_.flood_lines, options_.flood_seconds, options_.flood_ignore_seconds) {
    options_.flood_burst = std::max(options_.flood_burst, 1);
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

void IrcRoom::Connect() {
    state_ = State::kConnecting;
    state_since_ = now_();
    std::string error;
    if (!transport_.Open(options_.address.host, options_.address.port, options_.tls, error)) {
        Disconnect(error);
        return;
    }
    log_("IRC: connecting to " + options_.address.host + ":" +
         std::to_string(options_.address.port) + (options_.address.tls ? " (TLS)" : ""));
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
    offered_caps_.clear();
    caps_done_ = false;
    echo_message_ = account_tag_ = extended_join_ = account_notify_ = whox_ = false;
    sasl_ = sasl_sent_ = false;
    accounts_ = options_.identity == IrcIdentity::kAccounts;
    own_account_.clear();
    nick_index_ = 0;
    nick_max_ = 30;
    nick_ = NickCandidate(base_nick_, 0, nick_max_);
    log_("IRC: connected");
    // Registration waits for "CAP END" on servers that know CAP; the others ignore CAP.
    SendFirst("CAP", {"LS", "302"});
    SendFirst("NICK", {nick_});
    SendFirst("USER", {options_.user, "0", "*", options_.real_name});
}

void IrcRoom::Disconnect(std::string_view reason) {
    transport_.Close();
    in_.clear();
    skipping_ = false;
    out_.clear();
    // Pieces written but not echoed: whether the room saw them is unknown, so nothing is shown.
    awaiting_echo_.clear();
    names_pending_.clear();
    listing_ = false;
    whois_pending_ = 0;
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
    log_("warning: IRC: " + std::string(reason) + "; reconnecting in " +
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
            std::string error;
            switch (transport_.Advance(error)) {
                case IrcTransport::Progress::kFailed:
                    Disconnect(error);
                    return;
                case IrcTransport::Progress::kPending:
                    if (now_() - state_since_ > kConnectTimeout) Disconnect("connect timed out");
                    return;
                case IrcTransport::Progress::kReady:
                    FinishConnect();
                    break;
            }
            break;
        }
        default:
            break;
    }
    ReadSocket();
    if (!transport_.open()) return;
    const double now = now_();
    if (state_ == State::kRegistering && now - state_since_ > kRegisterTimeout) {
        Disconnect("no welcome from the server");
        return;
    }
    if (now - last_heard_ > 2 * options_.idle_timeout) {
        Disconnect("the server went silent");
        return;
    }
    if (listing_ && now - listing_since_ > kListingTimeout) {
        log_("warning: IRC: no complete list of the channel's accounts; the rest count as guests");
        FinishListing();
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
    for (std::size_t total = 0; transport_.open() && total < kReadPerPoll;) {
        std::string error;
        const ssize_t n = transport_.Read(buffer, sizeof buffer, error);
        if (n < 0) {
            Disconnect(error.empty() ? "connection closed by the server" : error);
            return;
        }
        if (n == 0) return;
        total += static_cast<std::size_t>(n);
        last_heard_ = now_();
        ping_sent_ = false;
        // Whole lines are handled at once; only the start of an unfinished one is kept.
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        while (transport_.open() && !chunk.empty()) {
            const std::size_t newline = chunk.find('\n');
            const std::string_view part = chunk.substr(0, newline);
            chunk.remove_prefix(newline == std::string_view::npos ? chunk.size() : newline + 1);
            if (!skipping_) {
                if (in_.size() + part.size() > kLineCap) {
                    log_("warning: IRC: overlong line skipped");
                    in_.clear();
                    skipping_ = true;
                } else {
                    in_.append(part);
                }
            }
            if (newline == std::string_view::npos) break;
            if (!skipping_) ProcessLine(in_);
            in_.clear();
            skipping_ = false;
        }
    }
}

void IrcRoom::ProcessLine(std::string_view raw) {
    const std::string_view line =
        !raw.empty() && raw.back() == '\r' ? raw.substr(0, raw.size() - 1) : raw;
    if (line.empty()) return;
    const auto message = ParseIrcLine(line);
    if (!message) {
        log_("IRC: unreadable line skipped: " + LogSafe(line));
        return;
    }
    Dispatch(*message);
}

void IrcRoom::WriteSocket() {
    while (transport_.open() && !out_.empty()) {
        std::string error;
        const ssize_t n = transport_.Write(out_.data(), out_.size(), error);
        if (n < 0) {
            Disconnect(error);
            return;
        }
        if (n == 0) return;
        out_.erase(0, static_cast<std::size_t>(n));
    }
    if (transport_.open() && state_ == State::kQuit && out_.empty()) {
        transport_.ShutdownWrite();
        Disconnect("signed off");
    }
}

void IrcRoom::PumpQueue() {
    const double now = now_();
    const double interval = hurry_ ? 0.0 : std::max(options_.flood_interval, 0.0);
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

void IrcRoom::Hurry() {
    hurry_ = true;
    PumpQueue();
}

void IrcRoom::Written(const Outgoing& item) {
    if (item.last && waiting_lines_ > 0) --waiting_lines_;
    if (!item.piece) return;
    if (echo_message_ && !item.line.empty()) {
        awaiting_echo_.push_back(item.shown);
        return;
    }
    // Without echo-message the server never shows our own lines: show what went out.
    if (item.last && events_) events_->OnLine(own_name_, item.shown);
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

void IrcRoom::SignOff(const std::string& reason) {
    if (!transport_.open() || state_ == State::kConnecting || state_ == State::kWaiting) {
        Disconnect("signed off");
        state_ = State::kIdle;
        return;
    }
    if (state_ == State::kQuit) return;
    Send("QUIT", {reason}, Kind::kQuit);
}

bool IrcRoom::HasPendingOutput() const {
    return transport_.open() && (!queue_.empty() || !out_.empty());
}

bool IrcRoom::CanTakeLine() const {
    return state_ != State::kQuit &&
           waiting_lines_ < std::max<std::size_t>(options_.max_waiting_lines, 1);
}

bool IrcRoom::WaitOrRead(double seconds, int fd) {
    const double now = now_();
    double timeout = seconds;
    const short events = transport_.PollEvents(!out_.empty());
    if (state_ == State::kWaiting) timeout = std::min(timeout, next_attempt_ - now);
    if (transport_.Buffered()) timeout = 0;
    const bool sendable = !queue_.empty() && transport_.open() && state_ != State::kConnecting &&
                          (queue_.front().kind != Kind::kChat || in_channel_);
    if (sendable) {
        const double interval = hurry_ ? 0.0 : std::max(options_.flood_interval, 0.0);
        timeout = std::min(timeout, tokens_ >= 1 ? 0.0 : (1 - tokens_) * interval);
    }
    const int ms = static_cast<int>(std::ceil(std::max(timeout, 0.0) * 1000));
    // A negative descriptor is skipped by poll: without a socket this just sleeps.
    pollfd p[2] = {{transport_.fd(), events, 0}, {fd, POLLIN, 0}};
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
            log_("warning: IRC: ignoring " + LogSafe(nick) + " for " +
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

void IrcRoom::Dispatch(const IrcMessage& m) {
    namespace n = numeric;
    const std::string& c = m.command;
    if (c == "PING") {
        // Answered at once, outside the pacing: a late PONG costs the connection.
        if (const auto pong = FormatIrcLine(
                "PONG", m.params.empty() ? std::vector<std::string>{nick_} : m.params)) {
            out_ += *pong;
        }
    } else if (c == n::kWelcome) {
        OnWelcome(m);
    } else if (c == n::kSupport) {
        OnSupport(m);
    } else if (c == n::kErroneousNick || c == n::kNickInUse || c == n::kNickCollision ||
               c == n::kUnavailable) {
        OnNickRejected(m);
    } else if (c == "CAP") {
        OnCap(m);
    } else if (c == "AUTHENTICATE") {
        OnAuthenticate(m);
    } else if (c == n::kLoggedIn || c == n::kLoggedOut || c == n::kSaslSuccess ||
               c == n::kNickLocked || c == n::kSaslFail || c == n::kSaslTooLong ||
               c == n::kSaslAborted || c == n::kSaslAlready || c == n::kSaslMechs) {
        OnSaslResult(m);
    } else if (c == "JOIN") {
        OnJoin(m);
    } else if (c == "PART") {
        if (!m.params.empty() && IsMyChannel(m.params[0])) OnDeparture(m.nick, "PART");
    } else if (c == "QUIT") {
        OnDeparture(m.nick, "QUIT");
    } else if (c == "KICK") {
        if (m.params.size() >= 2 && IsMyChannel(m.params[0])) OnDeparture(m.params[1], "KICK");
    } else if (c == "NICK") {
        OnNick(m);
    } else if (c == "ACCOUNT") {
        OnAccount(m);
    } else if (c == "PRIVMSG") {
        OnPrivmsg(m);
    } else if (c == n::kNames || c == n::kEndOfNames) {
        OnNames(m);
    } else if (c == n::kWhoxReply || c == n::kEndOfWho) {
        OnWhoReply(m);
    } else if (c == n::kWhoisAccount || c == n::kEndOfWhois) {
        OnWhoisAccount(m);
    } else if (c == n::kCannotSendToChan && m.params.size() >= 2 && IsMyChannel(m.params[1]) &&
               echo_message_ && !awaiting_echo_.empty()) {
        // A piece the channel refused never comes back: the line was not seen whole.
        awaiting_echo_.pop_front();
        log_("warning: IRC: the channel refused a line (404)");
    } else if (c == "ERROR") {
        log_("IRC: server says: " + LogSafe(m.params.empty() ? "" : m.params.back()));
    } else if (c == "482" || c == "471" || c == "473" || c == "474" || c == "475" || c == "403" ||
               c == "404" || c == "405" || c == "442" || c == "441" || c == "477") {
        std::string text = "warning: IRC: refused (" + c + ")";
        for (std::size_t i = 1; i < m.params.size(); ++i) text += " " + m.params[i];
        log_(LogSafe(text));
    }
}

void IrcRoom::OnWelcome(const IrcMessage& m) {
    if (state_ != State::kRegistering) return;
    if (!m.params.empty() && !m.params[0].empty()) nick_ = m.params[0];
    if (WantsSasl() && own_account_.empty()) {
        // Never in the room unauthenticated: the server let us on without a login.
        log_("error: IRC: the server offers no SASL login; not joining without logging in");
        Disconnect("not logged in");
        return;
    }
    if (!caps_done_) accounts_ = options_.identity == IrcIdentity::kAccounts;
    SetOwnName();  // before the state changes: the welcome window is told just below
    state_ = State::kRegistered;
    failures_ = 0;
    own_prefix_.clear();
    if (!accounts_) {
        log_("warning: IRC: people are known by their nicks here (" +
             std::string(options_.identity == IrcIdentity::kNick ? "irc_identity = nick"
                                                                 : "the network has no accounts") +
             "): anyone can take a member's nick");
    } else if (own_account_.empty()) {
        log_("warning: IRC: the bot is not logged in to an account; the room knows it as " +
             std::string(1, kGuestMark) + nick_);
    }
    log_("IRC: signed on as " + nick_ +
         (own_account_.empty() ? "" : " (account " + own_account_ + ")") + "; joining " +
         channel_);
    if (events_) events_->OnSignedOn(own_name_);
    SendFirst("JOIN", {channel_});
}

void IrcRoom::OnNickRejected(const IrcMessage& m) {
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

void IrcRoom::OnOwnEcho(const IrcMessage& m) {
    if (awaiting_echo_.empty()) {
        // Not one of ours as far as we know: shown as it came.
        if (m.params.size() >= 2 && IsMyChannel(m.params[0]) && events_) {
            events_->OnLine(own_name_, StripIrcFormatting(m.params[1]));
        }
        return;
    }
    const std::string shown = std::move(awaiting_echo_.front());
    awaiting_echo_.pop_front();
    if (!shown.empty() && events_ && m.params.size() >= 2 && IsMyChannel(m.params[0])) {
        events_->OnLine(own_name_, shown);
    }
}

void IrcRoom::OnPrivmsg(const IrcMessage& m) {
    if (m.nick.empty()) return;
    if (echo_message_ && IsMe(m.nick)) {
        OnOwnEcho(m);
        return;
    }
    if (m.params.size() < 2 || !IsMyChannel(m.params[0]) || !events_) return;
    if (accounts_) {
        if (const auto tagged = TaggedAccount(m)) LearnAccount(m.nick, *tagged);
    }
    const Member* member = FindMember(m.nick);
    const std::string name = member ? NameFor(member->nick, member->account, member->known)
                                    : NameFor(m.nick, TaggedAccount(m), TaggedAccount(m).has_value());
    const std::string onlinehost = infobot::LCase(kOnlineHost);
    if (IrcLower(m.nick) == IrcLower(kOnlineHost) || infobot::LCase(name) == onlinehost) {
        // Room notices come from "OnlineHost"; a person who took that name must not be able
        // to fake arrivals (and have someone else's messages played back).
        log_("warning: IRC: ignored a line from the name " + LogSafe(name));
        return;
    }
    const std::string& text = m.params[1];
    if (!Heard(m.nick)) return;
    if (!text.empty() && text[0] == '\x01') {
        // CTCP: only ACTION ("/me waves") is a room line, shown as "* name waves".
        std::string_view body = std::string_view(text).substr(1);
        if (!body.empty() && body.back() == '\x01') body.remove_suffix(1);
        if (body == "ACTION" || infobot::StartsWith(body, "ACTION ")) {
            const std::string_view rest = body.size() > 7 ? body.substr(7) : std::string_view();
            events_->OnLine(name, "* " + name + " " + StripIrcFormatting(rest));
        }
        return;
    }
    events_->OnLine(name, StripIrcFormatting(text));
}

}  // namespace client
