// The IRC room's people: who is in the channel, under which name each is reported, and the
// arrival and departure notices when that changes.

#include <algorithm>
#include <cstring>

#include "client/irc_room.h"
#include "client/irc_text.h"
#include "common/room_notice.h"
#include "common/text.h"

namespace client {
namespace {

// The token of our WHOX query, so that its replies are told from any other WHO.
constexpr char kWhoToken[] = "741";

// Returns the channel title shown for a channel name: without its leading '#'.
std::string RoomTitle(std::string_view channel) {
    if (!channel.empty() && std::strchr("#&+!", channel[0]) != nullptr) channel.remove_prefix(1);
    return std::string(channel);
}

// An account name as the network gives it: "*" and "0" mean none.
std::string AccountOf(std::string_view field) {
    if (field == "*" || field == "0") return {};
    return std::string(field);
}

}  // namespace

IrcRoom::Member* IrcRoom::FindMember(std::string_view nick) {
    const std::string key = IrcLower(nick);
    const auto it = std::find_if(members_.begin(), members_.end(),
                                 [&](const Member& m) { return IrcLower(m.nick) == key; });
    return it == members_.end() ? nullptr : &*it;
}

std::string IrcRoom::NameFor(const std::string& nick, const std::optional<std::string>& account,
                             bool known) const {
    if (IsMe(nick)) return own_name_;
    if (!accounts_) return nick;
    // An account name is the name, unless it could pass for a guest's.
    if (known && account && !account->empty() && account->find(kGuestMark) == std::string::npos) {
        return *account;
    }
    return kGuestMark + nick;
}

std::optional<std::string> IrcRoom::TaggedAccount(const IrcMessage& m) const {
    if (!caps_.account_tag) return std::nullopt;
    for (const auto& [key, value] : m.tags) {
        if (key == "account") return AccountOf(value);
    }
    return std::string();
}

void IrcRoom::SetOwnName() {
    std::string name = nick_;
    if (accounts_) {
        name = !own_account_.empty() && own_account_.find(kGuestMark) == std::string::npos
                   ? own_account_
                   : kGuestMark + nick_;
    }
    if (name == own_name_) return;
    own_name_ = name;
    if (state_ == State::kRegistered && events_) events_->OnSignedOn(own_name_);
    if (in_channel_) PeopleChanged(true);
}

void IrcRoom::PeopleChanged(bool quiet, const std::string& renamed_from,
                            const std::string& renamed_to) {
    std::vector<std::string> now;
    for (const Member& m : members_) {
        if (!m.known && accounts_ && !IsMe(m.nick)) continue;  // not reported until known
        now.push_back(NameFor(m.nick, m.account, m.known));
    }
    const PeopleChange change = people_.Update(now);
    if (!change.changed) return;
    const std::string own = infobot::LCase(own_name_);
    const std::string from = infobot::LCase(renamed_from);
    const std::string to = infobot::LCase(renamed_to);
    if (!quiet && events_ && !listing_.active) {
        const std::string host(infobot::kOnlineHost);
        for (const std::string& name : change.departures) {
            const std::string key = infobot::LCase(name);
            if (key == own || key == from) continue;
            events_->OnLine(host, infobot::DepartureNotice(name));
        }
        for (const std::string& name : change.arrivals) {
            const std::string key = infobot::LCase(name);
            if (key == own || key == to) continue;
            events_->OnLine(host, infobot::ArrivalNotice(name));
        }
    }
    if (events_) events_->OnPeople(people_.names());
}

void IrcRoom::LearnAccount(const std::string& nick, std::optional<std::string> account) {
    Member* member = FindMember(nick);
    if (IsMe(nick)) {
        if (account) own_account_ = *account;
        SetOwnName();
        if (member) member->known = true;
        return;
    }
    if (!member) return;
    if (member->known && member->account == account) return;
    member->account = std::move(account);
    member->known = true;
    // Logging in or out changes who the person is: the old name leaves, the new one enters.
    PeopleChanged(flood_.Ignoring(IrcLower(nick), now_()));
}

void IrcRoom::OnJoin(const IrcMessage& m) {
    if (m.params.empty() || m.nick.empty() || !IsMyChannel(m.params[0])) return;
    // The account: from the account tag, else from extended-join's second parameter.
    std::optional<std::string> account = TaggedAccount(m);
    if (!account && caps_.extended_join && m.params.size() >= 2) account = AccountOf(m.params[1]);
    if (IsMe(m.nick)) {
        in_channel_ = true;
        own_prefix_ = m.prefix;
        if (account && accounts_) {
            own_account_ = *account;
            SetOwnName();
        }
        members_.clear();
        people_.Clear();
        listing_.names.clear();
        listing_.active = true;
        listing_.since = now_();
        if (events_) events_->OnJoined(RoomTitle(channel_));
        return;
    }
    const bool heard = Heard(m.nick);
    if (!FindMember(m.nick)) {
        members_.push_back(Member{m.nick, account, !accounts_ || account.has_value()});
        if (accounts_ && !account) SendFirst("WHOIS", {m.nick});  // its account, to name it
    }
    PeopleChanged(!heard);
}

void IrcRoom::OnDeparture(const std::string& nick, Departure how) {
    if (nick.empty()) return;
    if (IsMe(nick)) {
        if (how == Departure::kKick) {
            // Thrown out: go back in; a ban keeps us out and the refusal is only logged.
            in_channel_ = false;
            log_("warning: IRC: kicked from " + channel_ + "; joining again");
            SendFirst("JOIN", {channel_});
        }
        return;
    }
    const std::string key = IrcLower(nick);
    const auto it = std::find_if(members_.begin(), members_.end(),
                                 [&](const Member& m) { return IrcLower(m.nick) == key; });
    // A QUIT concerns every channel of the person: only one of ours is news here.
    if (it == members_.end()) {
        if (how != Departure::kQuit && events_ && !accounts_ && Heard(nick)) {
            events_->OnLine(std::string(infobot::kOnlineHost), infobot::DepartureNotice(nick));
        }
        return;
    }
    members_.erase(it);
    // Departures count against the flood guard like lines: coming and going costs replies.
    PeopleChanged(!Heard(nick));
}

void IrcRoom::OnNick(const IrcMessage& m) {
    if (m.params.empty() || m.nick.empty() || m.params[0].empty()) return;
    const std::string& new_nick = m.params[0];
    // A nick change counts against the flood guard like a line.
    if (!IsMe(m.nick) && FindMember(m.nick)) Heard(m.nick);
    flood_.Rename(IrcLower(m.nick), IrcLower(new_nick));
    if (IsMe(m.nick)) {
        nick_ = new_nick;
        if (!own_prefix_.empty()) own_prefix_ = new_nick + own_prefix_.substr(m.nick.size());
        if (Member* me = FindMember(m.nick)) me->nick = new_nick;
        SetOwnName();
        return;
    }
    Member* member = FindMember(m.nick);
    if (!member) return;
    const std::string before = NameFor(member->nick, member->account, member->known);
    member->nick = new_nick;
    // A new nick is a new name only for whoever is known by nick; it brings no notices.
    PeopleChanged(false, before, NameFor(member->nick, member->account, member->known));
}

void IrcRoom::OnAccount(const IrcMessage& m) {
    if (!accounts_ || m.nick.empty() || m.params.empty()) return;
    LearnAccount(m.nick, AccountOf(m.params[0]));
}

void IrcRoom::OnNamesReply(const IrcMessage& m) {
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
        if (!name.empty()) listing_.names.emplace_back(name);
    }
}

void IrcRoom::OnEndOfNames(const IrcMessage& m) {
    if (m.params.size() < 2) return;
    // Only the names that come with our own JOIN make the list; the rest is news we
    // have already had from JOIN, PART and the like.
    if (!IsMyChannel(m.params[1]) || !listing_.active) {
        listing_.names.clear();
        return;
    }
    members_.clear();
    for (std::string& nick : listing_.names) {
        if (!FindMember(nick))
            members_.push_back(Member{std::move(nick), std::nullopt, !accounts_});
    }
    listing_.names.clear();
    if (Member* me = FindMember(nick_)) me->known = true;
    if (accounts_ && caps_.whox) {
        // Who is logged in as whom: one WHOX for the channel.
        SendFirst("WHO", {channel_, std::string("%tna,") + kWhoToken});
    } else if (accounts_) {
        listing_.whois_pending = 0;
        for (const Member& member : members_) {
            if (member.known) continue;
            SendFirst("WHOIS", {member.nick});
            ++listing_.whois_pending;
        }
        listing_.active = listing_.whois_pending > 0;
    } else {
        listing_.active = false;
    }
    PeopleChanged(true);
}

void IrcRoom::OnEndOfWho(const IrcMessage& m) {
    if (m.params.size() < 2 || !IsMyChannel(m.params[1]) || !listing_.active) return;
    FinishListing();  // whoever the reply left out is not logged in
}

void IrcRoom::OnWhoxReply(const IrcMessage& m) {
    // ":server 354 me TOKEN NICK ACCOUNT"
    if (m.params.size() < 4 || m.params[1] != kWhoToken) return;
    Member* member = FindMember(m.params[2]);
    if (!member) return;
    if (IsMe(member->nick)) {
        member->known = true;
        return;
    }
    if (listing_.active) {
        member->account = AccountOf(m.params[3]);
        member->known = true;
    } else {
        LearnAccount(member->nick, AccountOf(m.params[3]));
    }
}

void IrcRoom::OnWhoisAccount(const IrcMessage& m) {
    // ":server 330 me NICK ACCOUNT :is logged in as"
    if (m.params.size() < 3) return;
    Member* member = FindMember(m.params[1]);
    if (!member || IsMe(member->nick)) return;
    if (listing_.active) {
        member->account = AccountOf(m.params[2]);
        member->known = true;
    } else {
        LearnAccount(member->nick, AccountOf(m.params[2]));
    }
}

void IrcRoom::OnEndOfWhois(const IrcMessage& m) {
    if (m.params.size() < 2) return;
    // Without an account line the person is not logged in. One gone meanwhile still
    // counts for the list being read.
    Member* member = FindMember(m.params[1]);
    if (member && !IsMe(member->nick) && !member->known) {
        if (listing_.active) {
            member->account = std::string();
            member->known = true;
        } else {
            LearnAccount(member->nick, std::string());
        }
    }
    FinishedWhois();
}

void IrcRoom::FinishedWhois() {
    if (listing_.active && listing_.whois_pending > 0 && --listing_.whois_pending == 0) {
        FinishListing();
    }
}

void IrcRoom::FinishListing() {
    // Whoever is still not known is taken for not logged in (the safe side).
    for (Member& member : members_) {
        if (!member.known) {
            member.account = std::string();
            member.known = true;
        }
    }
    listing_.active = false;
    PeopleChanged(true);
}

void IrcRoom::OnSupport(const IrcMessage& m) {
    for (const std::string& token : m.params) {
        if (token == "WHOX") caps_.whox = true;
        if (!infobot::StartsWith(token, "PREFIX=")) continue;
        const std::size_t close = token.find(')');
        if (close != std::string::npos) mode_prefixes_ = token.substr(close + 1);
    }
}

void IrcRoom::Eject(const std::string& name) {
    if (!events_ || name.empty()) return;
    // The people list shows names; every connection under the name is put out.
    const std::string key = infobot::LCase(name);
    for (const Member& m : members_) {
        if (IsMe(m.nick) || infobot::LCase(NameFor(m.nick, m.account, m.known)) != key) continue;
        Send("KICK", {channel_, m.nick}, Kind::kChat);
    }
}

}  // namespace client
