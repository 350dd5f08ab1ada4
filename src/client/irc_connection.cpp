// The IRC room's connection: connecting and reconnecting, reading whole lines off the
// socket, the paced queue of outgoing lines, and the waits between polls.

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "client/irc_names.h"
#include "client/irc_room.h"
#include "client/irc_text.h"
#include "common/text.h"

namespace client {
namespace {

constexpr std::size_t kReadChunk = 16 * 1024;    // read at most this per recv (a TLS record)
constexpr std::size_t kReadPerPoll = 64 * 1024;  // then let the rest of the program run
// An overlong line is only searched for its end, which costs next to nothing: far more of it
// is read per poll, or a line after 10 MB of it would wait for 160 polls.
constexpr std::size_t kSkipPerPoll = 16 * 1024 * 1024;
constexpr double kConnectTimeout = 30;  // seconds to finish TCP connect
// Seconds for the TLS handshake once TCP is up: a TLS server answers at once, and a plain
// port may say nothing for a long time.
constexpr double kHandshakeTimeout = 5;
constexpr double kRegisterTimeout = 60;  // seconds from connect to the welcome
constexpr double kListingTimeout = 60;   // seconds for the channel's names and accounts

}  // namespace

void IrcRoom::Connect() {
    state_ = State::kConnecting;
    state_since_ = now_();
    handshake_since_ = -1;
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
    state_since_ = last_heard_ = now;
    ping_sent_ = false;
    pacer_.Reset(now);
    reader_.Clear();
    out_.clear();
    echo_.Clear();
    caps_ = {};
    lacking_.clear();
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
    reader_.Clear();
    out_.clear();
    // Pieces written but not echoed: whether the room saw them is unknown, so nothing is shown.
    echo_.Clear();
    listing_ = {};
    in_channel_ = false;
    // Only channel lines wait for the next connection; the rest belongs to this one.
    std::erase_if(queue_, [](const Outgoing& o) { return o.kind != Kind::kChat; });
    EndGuestFlood();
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
                    if (transport_.Handshaking() && handshake_since_ < 0) handshake_since_ = now_();
                    if (handshake_since_ >= 0 && now_() - handshake_since_ > kHandshakeTimeout) {
                        Disconnect("no TLS handshake within " +
                                   infobot::DecimalText(std::llround(kHandshakeTimeout)) + " s" +
                                   std::string(kNotTlsHint));
                    } else if (now_() - state_since_ > kConnectTimeout) {
                        Disconnect("connect timed out");
                    }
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
    if (listing_.active && now - listing_.since > kListingTimeout) {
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
    std::size_t kept = 0;
    std::size_t skipped = 0;
    while (transport_.open() && kept < kReadPerPoll && skipped < kSkipPerPoll) {
        std::string error;
        const ssize_t n = transport_.Read(buffer, sizeof buffer, error);
        if (n < 0) {
            Disconnect(error.empty() ? "connection closed by the server" : error);
            return;
        }
        if (n == 0) return;
        last_heard_ = now_();
        ping_sent_ = false;
        // Whole lines are handled at once; only the start of an unfinished one is kept.
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        while (transport_.open()) {
            const LineReader::Result result = reader_.Next(chunk);
            if (result == LineReader::Result::kNeedMore) break;
            if (result == LineReader::Result::kOverlong) {
                log_("warning: IRC: overlong line skipped");
                continue;
            }
            ProcessLine(reader_.line());
        }
        (reader_.skipping() ? skipped : kept) += static_cast<std::size_t>(n);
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
    pacer_.Refill(now_());
    Outgoing item;
    while (pacer_.Ready() && state_ != State::kQuit && TakeNext(item)) {
        out_ += item.line;
        if (!item.line.empty()) pacer_.Spend();
        if (item.kind == Kind::kQuit) state_ = State::kQuit;
        Written(item);
    }
    if (guest_lines_.empty()) EndGuestFlood();
    if (events_ && CanTakeLine()) events_->OnReadyForLine();
}

bool IrcRoom::ApplyLimits(const RoomLimits& limits) {
    options_.flood_burst = limits.send_burst;
    options_.flood_interval = limits.send_interval;
    options_.flood_lines = limits.flood_lines;
    options_.flood_seconds = limits.flood_seconds;
    options_.flood_ignore_seconds = limits.flood_ignore_seconds;
    pacer_ = OutputPacer(limits.send_burst, limits.send_interval);
    pacer_.Reset(now_());
    flood_ = FloodGuard(limits.flood_lines, limits.flood_seconds, limits.flood_ignore_seconds);
    return true;
}

void IrcRoom::Hurry() {
    pacer_.Unpace();
    PumpQueue();
}

void IrcRoom::Written(const Outgoing& item) {
    if (item.last) ++lines_written_;
    if (item.last && !item.to_guest && waiting_lines_ > 0) --waiting_lines_;
    if (!item.piece) return;
    if (caps_.echo_message && !item.line.empty()) {
        echo_.Sent(item.shown);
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

bool IrcRoom::HasPendingOutput() const {
    return transport_.open() && (!queue_.empty() || !guest_lines_.empty() || !out_.empty());
}

bool IrcRoom::CanTakeLine() const {
    if (addressee_.guest()) return state_ != State::kQuit;
    return state_ != State::kQuit &&
           waiting_lines_ < std::max<std::size_t>(options_.max_waiting_lines, 1);
}

bool IrcRoom::WaitOrRead(double seconds, int fd) {
    const double now = now_();
    double timeout = seconds;
    if (state_ == State::kWaiting) timeout = std::min(timeout, next_attempt_ - now);
    if (transport_.Buffered()) timeout = 0;
    const bool sendable =
        transport_.open() && state_ != State::kConnecting && NextSource() != Source::kNone;
    if (sendable) timeout = std::min(timeout, pacer_.Delay());
    const int ms = static_cast<int>(std::ceil(std::max(timeout, 0.0) * 1000));
    return transport_.WaitOrRead(!out_.empty(), ms, fd);
}

}  // namespace client
