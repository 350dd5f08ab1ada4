#pragma once

// A room service over IRC: the client signs on to an IRC server with its screen name as
// nick and is in one channel. Channel lines become room lines, JOIN/PART/QUIT/KICK become
// "OnlineHost" notices, the channel's names are the people list. One thread, no blocking:
// Poll() does the socket work, called on every pump of the client's events.
//
// Who is who: on a network with accounts (IRCv3 account-tag, extended-join, account-notify,
// WHOX) a person logged in is reported under their account name, and a person who is not
// under "~" and their nick: no account name holds a '~', and the bot refuses it in linked
// names, so nobody can speak as an account holder by taking a nick. Without accounts the nick
// is the name, and anyone can take anyone's nick.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "client/echo_tracker.h"
#include "client/flood_guard.h"
#include "client/irc_message.h"
#include "client/irc_transport.h"
#include "client/line_reader.h"
#include "client/output_pacer.h"
#include "client/people_list.h"
#include "client/room_service.h"
#include "client/turn_queue.h"

namespace client {

struct IrcAddress {
    std::string host;
    std::uint16_t port = 6667;
    std::string channel;  // with its '#' (or other channel prefix)
    bool tls = false;     // ircs://

    bool operator==(const IrcAddress&) const = default;
};

// Reads irc://HOST[:PORT]/CHANNEL or ircs://HOST[:PORT]/CHANNEL (TLS; port 6697 by default)
// (IPv6 hosts in brackets; '#' optional and may be written %23; the flags ",needkey",
// ",needpass" and ",ischannel" after the channel are ignored); nullopt when it is not such an
// address, or names more than one channel (irc://host/#a,#b).
std::optional<IrcAddress> ParseIrcUrl(std::string_view url);

// The prefix of the name under which a person who is not logged in is reported.
inline constexpr char kGuestMark = '~';

enum class IrcIdentity {
    kAuto,      // accounts when the server offers them, else nicks
    kAccounts,  // accounts; without them everyone is a guest
    kNick,      // nicks, whatever the server offers
};

struct IrcRoomOptions {
    IrcAddress address;
    IrcIdentity identity = IrcIdentity::kAuto;
    // TLS for ircs:// (trust, client certificate for SASL EXTERNAL).
    TlsOptions tls;
    // SASL: PLAIN with this user and password when the password is set, else EXTERNAL when a
    // client certificate is set; the bot then never joins without being logged in.
    std::string sasl_user;
    std::string sasl_password;
    std::string user = "infobot";
    std::string real_name = "info bot";
    // Outgoing lines: a burst of flood_burst lines, then one line every flood_interval seconds
    // (0: no pacing, for a network where the bot is exempt).
    int flood_burst = 4;
    double flood_interval = 1.0;
    // Reconnect delays double from reconnect_min up to reconnect_max seconds.
    double reconnect_min = 2;
    double reconnect_max = 300;
    // A person who sends more than flood_lines lines (messages, joins, departures and nick
    // changes) within flood_seconds is ignored for flood_ignore_seconds; 0 turns this off.
    std::size_t flood_lines = 8;
    double flood_seconds = 20;
    double flood_ignore_seconds = 120;
    // A silent server is asked for a PING after this many seconds and dropped after twice as many.
    double idle_timeout = 120;
    // Lines said that may wait to go out; beyond, the room takes no more until they have gone.
    std::size_t max_waiting_lines = 8;
};

class IrcRoom final : public RoomService {
public:
    using TimeSource = std::function<double()>;  // monotonic seconds
    using Log = std::function<void(std::string_view)>;

    IrcRoom(IrcRoomOptions options, TimeSource now, Log log);
    ~IrcRoom() override;
    IrcRoom(const IrcRoom&) = delete;
    IrcRoom& operator=(const IrcRoom&) = delete;

    // RoomService
    void SignOn(const std::string& screen_name, RoomEvents& events) override;
    void Join(const std::string& room) override;
    void Say(const std::string& text) override;
    void Eject(const std::string& name) override;
    void Poll() override;

    // Waits up to seconds for the socket to have work (or for a paced line or a reconnect to
    // become due); returns at once when there is work now.
    void Wait(double seconds) override { WaitOrRead(seconds, -1); }
    bool WaitOrRead(double seconds, int fd) override;
    // Returns whether lines are still waiting to go to the server.
    bool HasPendingOutput() const override;
    // Replies to guests wait apart from the rest and go out in turns, a line per guest, after
    // the lines for members and the bot's own; they never hold the bot back, and beyond what
    // the room keeps for guests they are dropped (a flood, logged once when it is over).
    void Answering(const Addressee& addressee) override { addressee_ = addressee; }
    bool SendsGuestsInTurns() const override { return true; }
    // At most this many replies wait for guests, and this many for any one of them.
    static constexpr std::size_t kGuestLines = 32;
    static constexpr std::size_t kGuestLinesEach = 8;
    // A reply to a guest passed by more lines than this is dropped: the bot takes a line of
    // its own that 64 later ones have passed for lost (TypedLines), and would then read it
    // as typed by somebody at its account.
    static constexpr std::uint64_t kGuestLinePassed = 48;
    bool CanTakeLine() const override;
    // Sends QUIT with reason (after the lines already waiting) and closes once it is out.
    void Hurry() override;
    void SignOff(const std::string& reason) override;
    // The pacing starts afresh with a whole burst, and so does the flood guard: whoever it
    // was ignoring is heard again.
    bool ApplyLimits(const RoomLimits& limits) override;

    bool InChannel() const { return in_channel_; }
    const std::string& nick() const { return nick_; }
    // The name the room shows for the bot itself (its account, a guest name, or its nick).
    const std::string& own_name() const { return own_name_; }
    const std::string& channel() const { return channel_; }
    // The people in the room as reported, in the room's order.
    const std::vector<std::string>& people() const { return people_.names(); }
    bool echo_message() const { return caps_.echo_message; }
    // Whether people are known by their accounts on this connection.
    bool accounts() const { return accounts_; }

private:
    enum class State { kIdle, kConnecting, kRegistering, kRegistered, kWaiting, kQuit };
    // Control lines belong to one connection; channel lines wait for the channel, across
    // reconnects; QUIT goes after everything before it.
    enum class Kind { kControl, kChat, kQuit };
    // How a person left the channel.
    enum class Departure { kPart, kQuit, kKick };
    // A line said may go out as several PRIVMSGs; the room shows it once, as typed, when its
    // last piece has gone out (or, with echo-message, has come back).
    struct Outgoing {
        std::string line;
        Kind kind = Kind::kControl;
        bool piece = false;              // a PRIVMSG piece of a line said
        bool last = false;               // the last piece of its line
        std::string shown;               // on the last piece: the line as typed
        bool to_guest = false;           // waits with the replies to guests
        std::uint64_t queued_after = 0;  // lines written when it was queued
        std::string guest = {};          // whom a reply to a guest answers
    };
    // A flood of replies to guests: more than the room keeps waiting for them.
    struct GuestFlood {
        bool active = false;
        double since = 0;
        std::unordered_set<std::string> guests;  // whose replies were dropped
        std::size_t dropped = 0;                 // replies dropped
        std::size_t ignored = 0;                 // guests the per-person guard ignored
    };
    // What this connection offers and has agreed to.
    struct Caps {
        std::vector<std::string> offered;
        bool done = false;  // requested, or nothing to request
        bool echo_message = false;
        bool account_tag = false;
        bool extended_join = false;
        bool account_notify = false;
        bool whox = false;
        bool sasl = false;       // the server agreed to SASL
        bool sasl_sent = false;  // our credentials have gone out
    };
    // The channel's members by nick: their account when known ("" when not logged in).
    struct Member {
        std::string nick;
        std::optional<std::string> account;
        bool known = false;  // the account has been learnt (or accounts do not matter)
    };
    // The channel's names and accounts as they are read after our own JOIN.
    struct Listing {
        bool active = false;  // still being read
        double since = 0;
        std::vector<std::string> names;  // the names so far, until the end of the names
        std::size_t whois_pending = 0;   // WHOIS asked and not yet answered
    };
    // What the server's messages are handed to, by command or numeric.
    using Handler = void (IrcRoom::*)(const IrcMessage&);

    // The connection (irc_connection.cpp).
    void Connect();
    void FinishConnect();
    void Disconnect(std::string_view reason);
    void ReadSocket();
    void WriteSocket();
    void PumpQueue();
    void ProcessLine(std::string_view line);
    void Send(std::string_view command, const std::vector<std::string>& params, Kind kind);
    void SendFirst(std::string_view command, const std::vector<std::string>& params);
    void Queue(Outgoing item);
    void Written(const Outgoing& item);

    // Replies to guests and floods of them (irc_guests.cpp).
    void QueueForGuest(std::vector<Outgoing> pieces);
    // A reply to guest is dropped: counted in the flood.
    void DropForGuest(const std::string& guest);
    // Returns whether a line may go now and sets next to it: the rest of a guest's line,
    // else the members' and the bot's lines, else the guests' turns, and QUIT last.
    bool TakeNext(Outgoing& next);
    enum class Source { kNone, kQueue, kGuests };
    Source NextSource() const;
    void EndGuestFlood();

    // The dispatch and the handlers of plain events (irc_dispatch.cpp).
    static Handler HandlerFor(std::string_view command);
    void Dispatch(const IrcMessage& m);
    void OnPing(const IrcMessage& m);
    void OnPart(const IrcMessage& m);
    void OnQuit(const IrcMessage& m);
    void OnKick(const IrcMessage& m);
    void OnCannotSendToChan(const IrcMessage& m);
    void OnError(const IrcMessage& m);
    void OnRefusal(const IrcMessage& m);
    void OnNoChannelOp(const IrcMessage& m);

    // Registration and the channel's lines (irc_protocol.cpp).
    void OnWelcome(const IrcMessage& m);
    void OnNickRejected(const IrcMessage& m);
    void OnPrivmsg(const IrcMessage& m);
    void OnPrivateMessage(const IrcMessage& m);
    // Whether nick may get a private answer of this kind now (at most one per interval).
    bool MayAnswerPrivately(const std::string& nick, std::string_view what);
    void OnOwnEcho(const IrcMessage& m);
    bool IsMe(std::string_view nick) const;
    bool IsMyChannel(std::string_view channel) const;
    // Notes a room line, arrival, departure or nick change from nick; false when nick is
    // being ignored for flooding.
    bool Heard(const std::string& nick);
    std::size_t MessageRoom() const;

    // Capabilities and SASL (irc_cap.cpp).
    void OnCap(const IrcMessage& m);
    void RequestCaps();
    void EndCaps();
    bool WantsSasl() const;
    void OnAuthenticate(const IrcMessage& m);
    void OnLoggedIn(const IrcMessage& m);
    void OnLoggedOut(const IrcMessage& m);
    void OnSaslSuccess(const IrcMessage& m);
    void OnSaslAlready(const IrcMessage& m);
    void OnSaslFailed(const IrcMessage& m);

    // The people (irc_people.cpp).
    void OnJoin(const IrcMessage& m);
    void OnDeparture(const std::string& nick, Departure how);
    void OnNick(const IrcMessage& m);
    void OnAccount(const IrcMessage& m);
    void OnNamesReply(const IrcMessage& m);
    void OnEndOfNames(const IrcMessage& m);
    void OnSupport(const IrcMessage& m);
    void OnWhoxReply(const IrcMessage& m);
    void OnEndOfWho(const IrcMessage& m);
    void OnWhoisAccount(const IrcMessage& m);
    void OnEndOfWhois(const IrcMessage& m);
    void FinishedWhois();
    void FinishListing();
    void LearnAccount(const std::string& nick, std::optional<std::string> account);
    // The account the tags of m name: nullopt without account-tag, "" when not logged in.
    std::optional<std::string> TaggedAccount(const IrcMessage& m) const;
    std::string NameFor(const std::string& nick, const std::optional<std::string>& account,
                        bool known) const;
    void SetOwnName();
    // Reports the people as they are now: departures and arrivals of names, then the list.
    // A renamed person (from, to) changes name without notices; quiet sends no notices.
    void PeopleChanged(bool quiet = false, const std::string& renamed_from = {},
                       const std::string& renamed_to = {});
    Member* FindMember(std::string_view nick);

    IrcRoomOptions options_;
    TimeSource now_;
    Log log_;
    RoomEvents* events_ = nullptr;

    // The connection.
    State state_ = State::kIdle;
    IrcTransport transport_;
    double state_since_ = 0;
    double handshake_since_ = -1;  // when the TLS handshake began; -1 before
    double next_attempt_ = 0;
    int failures_ = 0;
    double last_heard_ = 0;
    bool ping_sent_ = false;
    Caps caps_;
    bool accounts_ = false;  // people are known by their accounts
    std::string mode_prefixes_ = "~&@%+";

    // Who the bot is, and where.
    std::string base_nick_;
    std::size_t nick_index_ = 0;
    std::size_t nick_max_ = 30;
    std::string nick_;
    std::string own_prefix_;   // "nick!user@host" as the server sends it, once known
    std::string own_account_;  // the bot's account once logged in
    std::string own_name_;
    std::string channel_;
    bool in_channel_ = false;

    // Who else is there.
    std::vector<Member> members_;
    Listing listing_;
    PeopleList people_;  // the names last reported
    FloodGuard flood_;

    // When each person last got a private answer, by lower-cased nick and kind.
    static constexpr double kPrivateAnswerInterval = 300;
    std::map<std::string, double> private_answers_;
    // Channel powers the server said the bot lacks, each warned of once per connection.
    std::vector<std::string> lacking_;

    // The lines in and out.
    LineReader reader_;
    std::string out_;
    std::deque<Outgoing> queue_;
    std::size_t waiting_lines_ = 0;  // lines said still (partly) in queue_
    OutputPacer pacer_;
    EchoTracker echo_;
    Addressee addressee_;  // whom the lines said now answer
    std::uint64_t lines_written_ = 0;
    TurnQueue<Outgoing> guest_lines_{kGuestLines, kGuestLinesEach};
    GuestFlood guest_flood_;
};

}  // namespace client
