// The IRC room's table of the server's messages: each command or numeric the room acts on
// or logs, and the member function that handles it. The handlers of the plain events are
// here too; the others live beside what they change.

#include <algorithm>
#include <array>
#include <utility>

#include "client/irc_numerics.h"
#include "client/irc_room.h"
#include "client/irc_text.h"

namespace client {

IrcRoom::Handler IrcRoom::HandlerFor(std::string_view command) {
    namespace n = numeric;
    static constexpr std::array<std::pair<std::string_view, Handler>, 44> kHandlers = {{
        {"PING", &IrcRoom::OnPing},
        {"PRIVMSG", &IrcRoom::OnPrivmsg},
        {"JOIN", &IrcRoom::OnJoin},
        {"PART", &IrcRoom::OnPart},
        {"QUIT", &IrcRoom::OnQuit},
        {"KICK", &IrcRoom::OnKick},
        {"NICK", &IrcRoom::OnNick},
        {"ACCOUNT", &IrcRoom::OnAccount},
        {"CAP", &IrcRoom::OnCap},
        {"AUTHENTICATE", &IrcRoom::OnAuthenticate},
        {"ERROR", &IrcRoom::OnError},
        // Registration.
        {n::kWelcome, &IrcRoom::OnWelcome},
        {n::kSupport, &IrcRoom::OnSupport},
        {n::kErroneousNick, &IrcRoom::OnNickRejected},
        {n::kNickInUse, &IrcRoom::OnNickRejected},
        {n::kNickCollision, &IrcRoom::OnNickRejected},
        {n::kUnavailable, &IrcRoom::OnNickRejected},
        // SASL.
        {n::kLoggedIn, &IrcRoom::OnLoggedIn},
        {n::kLoggedOut, &IrcRoom::OnLoggedOut},
        {n::kSaslSuccess, &IrcRoom::OnSaslSuccess},
        {n::kSaslAlready, &IrcRoom::OnSaslAlready},
        {n::kNickLocked, &IrcRoom::OnSaslFailed},
        {n::kSaslFail, &IrcRoom::OnSaslFailed},
        {n::kSaslTooLong, &IrcRoom::OnSaslFailed},
        {n::kSaslAborted, &IrcRoom::OnSaslFailed},
        {n::kSaslMechs, &IrcRoom::OnSaslFailed},
        // The channel's names and accounts.
        {n::kNames, &IrcRoom::OnNamesReply},
        {n::kEndOfNames, &IrcRoom::OnEndOfNames},
        {n::kWhoxReply, &IrcRoom::OnWhoxReply},
        {n::kEndOfWho, &IrcRoom::OnEndOfWho},
        {n::kWhoisAccount, &IrcRoom::OnWhoisAccount},
        {n::kEndOfWhois, &IrcRoom::OnEndOfWhois},
        // The server turning down a line or a channel request.
        {n::kCannotSendToChan, &IrcRoom::OnCannotSendToChan},
        {n::kChanOpPrivsNeeded, &IrcRoom::OnNoChannelOp},
        {n::kChannelIsFull, &IrcRoom::OnRefusal},
        {n::kInviteOnlyChan, &IrcRoom::OnRefusal},
        {n::kBannedFromChan, &IrcRoom::OnRefusal},
        {n::kBadChannelKey, &IrcRoom::OnRefusal},
        {n::kNoSuchChannel, &IrcRoom::OnRefusal},
        {n::kTooManyChannels, &IrcRoom::OnRefusal},
        {n::kNotOnChannel, &IrcRoom::OnRefusal},
        {n::kUserNotInChannel, &IrcRoom::OnRefusal},
        {n::kNeedReggedNick, &IrcRoom::OnRefusal},
    }};
    for (const auto& [name, handler] : kHandlers) {
        if (name == command) return handler;
    }
    return nullptr;
}

void IrcRoom::Dispatch(const IrcMessage& m) {
    if (const Handler handler = HandlerFor(m.command)) (this->*handler)(m);
}

void IrcRoom::OnPing(const IrcMessage& m) {
    // Answered at once, outside the pacing: a late PONG costs the connection.
    if (const auto pong =
            FormatIrcLine("PONG", m.params.empty() ? std::vector<std::string>{nick_} : m.params)) {
        out_ += *pong;
    }
}

void IrcRoom::OnPart(const IrcMessage& m) {
    if (!m.params.empty() && IsMyChannel(m.params[0])) OnDeparture(m.nick, Departure::kPart);
}

void IrcRoom::OnQuit(const IrcMessage& m) { OnDeparture(m.nick, Departure::kQuit); }

void IrcRoom::OnKick(const IrcMessage& m) {
    if (m.params.size() >= 2 && IsMyChannel(m.params[0])) {
        OnDeparture(m.params[1], Departure::kKick);
    }
}

void IrcRoom::OnCannotSendToChan(const IrcMessage& m) {
    if (m.params.size() < 2 || !IsMyChannel(m.params[1]) || !caps_.echo_message ||
        !echo_.Awaiting()) {
        OnRefusal(m);
        return;
    }
    // A piece the channel refused never comes back: the line was not seen whole.
    echo_.Refused();
    log_("warning: IRC: the channel refused a line (404)");
}

void IrcRoom::OnError(const IrcMessage& m) {
    log_("IRC: server says: " + LogSafe(m.params.empty() ? "" : m.params.back()));
}

void IrcRoom::OnRefusal(const IrcMessage& m) {
    std::string text = "warning: IRC: refused (" + m.command + ")";
    for (std::size_t i = 1; i < m.params.size(); ++i) text += " " + m.params[i];
    log_(LogSafe(text));
}

void IrcRoom::OnNoChannelOp(const IrcMessage& m) {
    // Each .eject without op would say the same: once per connection is enough.
    const std::string channel = m.params.size() >= 2 ? m.params[1] : channel_;
    const std::string cause = "op " + IrcLower(channel);
    if (std::find(lacking_.begin(), lacking_.end(), cause) != lacking_.end()) return;
    lacking_.push_back(cause);
    log_(LogSafe("warning: IRC: the bot is not a channel operator in " + channel +
                 ", so the server refuses to kick (482): give it op for .eject"));
}

}  // namespace client
