// The IRC room's registration (welcome, refused nicks) and the channel's lines.

#include <cmath>
#include <string>

#include "client/irc_names.h"
#include "client/irc_numerics.h"
#include "client/irc_room.h"
#include "client/irc_text.h"
#include "common/room_notice.h"
#include "common/text.h"
#include "common/version.h"

namespace client {

bool IrcRoom::IsMe(std::string_view nick) const { return IrcLower(nick) == IrcLower(nick_); }

bool IrcRoom::IsMyChannel(std::string_view channel) const {
    return IrcLower(channel) == IrcLower(channel_);
}

bool IrcRoom::Heard(const std::string& nick) {
    switch (flood_.Note(IrcLower(nick), now_())) {
        case FloodGuard::Verdict::kPass:
            return true;
        case FloodGuard::Verdict::kStartIgnoring:
            // During a flood its own log line counts them instead.
            if (guest_flood_.active) {
                ++guest_flood_.ignored;
                return false;
            }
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

void IrcRoom::OnWelcome(const IrcMessage& m) {
    if (state_ != State::kRegistering) return;
    if (!m.params.empty() && !m.params[0].empty()) nick_ = m.params[0];
    if (WantsSasl() && own_account_.empty()) {
        // Never in the room unauthenticated: the server let us on without a login.
        log_("error: IRC: the server offers no SASL login; not joining without logging in");
        Disconnect("not logged in");
        return;
    }
    if (!caps_.done) accounts_ = options_.identity == IrcIdentity::kAccounts;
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
         (own_account_.empty() ? "" : " (account " + own_account_ + ")") + "; joining " + channel_);
    if (events_) events_->OnSignedOn(own_name_);
    SendFirst("JOIN", {channel_});
}

void IrcRoom::OnNickRejected(const IrcMessage& m) {
    if (state_ != State::kRegistering) return;
    if (m.command == numeric::kErroneousNick) {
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
    if (!echo_.Awaiting()) {
        // Not one of ours as far as we know: shown as it came.
        if (m.params.size() >= 2 && IsMyChannel(m.params[0]) && events_) {
            events_->OnLine(own_name_, StripIrcFormatting(m.params[1]));
        }
        return;
    }
    const std::string shown = echo_.Echoed();
    if (!shown.empty() && events_ && m.params.size() >= 2 && IsMyChannel(m.params[0])) {
        events_->OnLine(own_name_, shown);
    }
}

void IrcRoom::OnPrivmsg(const IrcMessage& m) {
    if (m.nick.empty()) return;
    if (caps_.echo_message && IsMe(m.nick)) {
        OnOwnEcho(m);
        return;
    }
    if (m.params.size() >= 2 && IsMe(m.params[0])) {
        OnPrivateMessage(m);
        return;
    }
    if (m.params.size() < 2 || !IsMyChannel(m.params[0]) || !events_) return;
    if (accounts_) {
        if (const auto tagged = TaggedAccount(m)) LearnAccount(m.nick, *tagged);
    }
    const Member* member = FindMember(m.nick);
    const std::string name = member
                                 ? NameFor(member->nick, member->account, member->known)
                                 : NameFor(m.nick, TaggedAccount(m), TaggedAccount(m).has_value());
    const std::string onlinehost = infobot::LCase(infobot::kOnlineHost);
    if (IrcLower(m.nick) == IrcLower(infobot::kOnlineHost) || infobot::LCase(name) == onlinehost) {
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

void IrcRoom::OnPrivateMessage(const IrcMessage& m) {
    // The bot serves its channel only: a private line runs no command. The sender hears why,
    // once in a while, so that nobody is left wondering.
    if (!Heard(m.nick)) return;
    const std::string& text = m.params[1];
    if (!text.empty() && text[0] == '\x01') {
        std::string_view body = std::string_view(text).substr(1);
        if (!body.empty() && body.back() == '\x01') body.remove_suffix(1);
        if (body == "VERSION" && MayAnswerPrivately(m.nick, "VERSION")) {
            Send("NOTICE", {m.nick, "\x01VERSION infobot " + infobot::VersionText() + "\x01"},
                 Kind::kChat);
        }
        return;
    }
    if (!MayAnswerPrivately(m.nick, "")) return;
    Send("NOTICE", {m.nick, "I answer in " + channel_ + " only: say .help there."}, Kind::kChat);
}

bool IrcRoom::MayAnswerPrivately(const std::string& nick, std::string_view what) {
    // A private answer waits behind the room's lines and never crowds them: with lines
    // waiting, it is left out.
    if (queue_.size() >= options_.max_waiting_lines) return false;
    const double now = now_();
    std::erase_if(private_answers_, [now](const auto& entry) {
        return now - entry.second >= kPrivateAnswerInterval;
    });
    const std::string key = IrcLower(nick) + " " + std::string(what);
    if (private_answers_.contains(key)) return false;
    private_answers_.emplace(key, now);
    return true;
}

}  // namespace client
