// The IRC room's capability negotiation (IRCv3 CAP) and SASL login.

#include <algorithm>

#include "client/irc_room.h"
#include "client/irc_text.h"
#include "common/text.h"

namespace client {
namespace {

constexpr std::size_t kSaslChunk = 400;  // AUTHENTICATE carries at most this much

// Going through unsigned char keeps bytes above 127 from sign-extending into the bits of their
// neighbours.
unsigned Byte(char c) { return static_cast<unsigned char>(c); }

// Turns each three bytes into four digits of six bits. One byte left over gives two digits and
// "==", two give three digits and "=": "Man" becomes "TWFu", "M" becomes "TQ==".
std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (Byte(bytes[i]) << 16) | (Byte(bytes[i + 1]) << 8) | Byte(bytes[i + 2]);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = Byte(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= Byte(bytes[i + 1]) << 8;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool Offered(const std::vector<std::string>& caps, std::string_view name) {
    return std::find(caps.begin(), caps.end(), name) != caps.end();
}

}  // namespace

bool IrcRoom::WantsSasl() const {
    return !options_.sasl_password.empty() || !options_.tls.client_cert.empty();
}

// Drives the negotiation: LS lines collect the offers until the last one triggers RequestCaps, and
// the ACK or NAK to that request then starts the login, disconnects or ends the negotiation.
void IrcRoom::OnCap(const IrcMessage& m) {
    if (m.params.size() < 3) return;
    const std::string sub = infobot::UCase(m.params[1]);
    const std::string& list = m.params.back();
    if (sub == "LS") {
        // "CAP * LS * :a b=c" continues on the next line; the last has no "*".
        for (std::size_t i = 0; i < list.size();) {
            std::size_t end = list.find(' ', i);
            if (end == std::string::npos) end = list.size();
            const std::string_view cap = std::string_view(list).substr(i, end - i);
            // Only the name is kept, so "sasl=PLAIN" is stored as "sasl" and matches the plain
            // names looked up in Offered.
            if (!cap.empty()) caps_.offered.emplace_back(cap.substr(0, cap.find('=')));
            i = end + 1;
        }
        const bool more = m.params.size() >= 4 && m.params[2] == "*";
        // RequestCaps sets done, so a further LS reply does not send a second request.
        if (!more && state_ == State::kRegistering && !caps_.done) RequestCaps();
        return;
    }
    if (sub != "ACK" && sub != "NAK") return;
    if (sub == "ACK") {
        for (std::size_t i = 0; i < list.size();) {
            std::size_t end = list.find(' ', i);
            if (end == std::string::npos) end = list.size();
            const std::string cap(std::string_view(list).substr(i, end - i));
            i = end + 1;
            if (cap == "echo-message") caps_.echo_message = true;
            if (cap == "account-tag") caps_.account_tag = true;
            if (cap == "extended-join") caps_.extended_join = true;
            if (cap == "account-notify") caps_.account_notify = true;
            if (cap == "sasl") caps_.sasl = true;
        }
    }
    // After registration an ACK still updates the flags above, but must not start a login or send
    // CAP END.
    if (state_ != State::kRegistering) return;
    if (caps_.sasl && WantsSasl() && !caps_.sasl_sent) {
        caps_.sasl_sent = true;
        SendFirst("AUTHENTICATE", {options_.sasl_password.empty() ? "EXTERNAL" : "PLAIN"});
        return;
    }
    // A NAK sets no flags, so a refused request ends here when a login is wanted; without one the
    // bot carries on with no capabilities.
    if (WantsSasl() && !caps_.sasl) {
        log_("error: IRC: the server offers no SASL login; not joining without logging in");
        Disconnect("not logged in");
        return;
    }
    EndCaps();
}

// Decides whether people are told apart by account, then requests what is both wanted and offered.
// With kAuto, one offered account capability is enough to turn accounts on.
void IrcRoom::RequestCaps() {
    caps_.done = true;
    const bool account_caps = Offered(caps_.offered, "account-tag") ||
                              Offered(caps_.offered, "account-notify") ||
                              Offered(caps_.offered, "extended-join");
    accounts_ = options_.identity == IrcIdentity::kAccounts ||
                (options_.identity == IrcIdentity::kAuto && account_caps);
    std::vector<std::string> wanted = {"echo-message", "multi-prefix"};
    if (accounts_) {
        for (const char* cap : {"account-tag", "extended-join", "account-notify"}) {
            wanted.emplace_back(cap);
        }
    }
    if (WantsSasl()) wanted.emplace_back("sasl");
    std::string request;
    for (const std::string& cap : wanted) {
        // A server accepts or rejects a REQ as a whole, so one name it never offered would cost
        // all the others.
        if (!Offered(caps_.offered, cap)) continue;
        if (!request.empty()) request += ' ';
        request += cap;
    }
    // With nothing to request no ACK or NAK will come, so the outcome is settled here instead of
    // in OnCap.
    if (request.empty()) {
        if (WantsSasl()) {
            log_("error: IRC: the server offers no SASL login; not joining without logging in");
            Disconnect("not logged in");
            return;
        }
        EndCaps();
        return;
    }
    SendFirst("CAP", {"REQ", request});
}

// The server holds registration open until CAP END, so each path that goes on to join has to reach
// this once.
void IrcRoom::EndCaps() { SendFirst("CAP", {"END"}); }

// Answers the server's "+" prompt, which follows the mechanism name sent from OnCap.
void IrcRoom::OnAuthenticate(const IrcMessage& m) {
    if (m.params.empty() || m.params[0] != "+" || state_ != State::kRegistering) return;
    if (options_.sasl_password.empty()) {
        SendFirst("AUTHENTICATE", {"+"});  // EXTERNAL: the certificate says who we are
        return;
    }
    const std::string user = options_.sasl_user.empty() ? base_nick_ : options_.sasl_user;
    // PLAIN is the identity to act as, the login name and the password, separated by NUL bytes.
    // The char '\0' appends a real NUL, where the literal "\0" would append nothing.
    std::string payload = Base64(user + '\0' + user + '\0' + options_.sasl_password);
    // Sent in chunks; a last chunk of exactly the chunk size is followed by "+".
    for (std::size_t i = 0; i < payload.size(); i += kSaslChunk) {
        // 300 bytes encode to 400 characters: one full chunk, then "+". 301 bytes encode to 404:
        // chunks of 400 and 4, and no "+".
        SendFirst("AUTHENTICATE", {payload.substr(i, kSaslChunk)});
    }
    if (payload.size() % kSaslChunk == 0) SendFirst("AUTHENTICATE", {"+"});
    std::fill(payload.begin(), payload.end(), '\0');
}

void IrcRoom::OnLoggedIn(const IrcMessage& m) {
    // ":server 900 nick nick!user@host account :You are now logged in as account"
    if (m.params.size() >= 3) own_account_ = m.params[2];
    // During registration only the account is stored; the name is set from here only once
    // registered.
    if (state_ == State::kRegistered) SetOwnName();
}

void IrcRoom::OnLoggedOut(const IrcMessage& /*m*/) {
    own_account_.clear();
    if (state_ == State::kRegistered) SetOwnName();
}

// Login is complete, so the negotiation held open for it can end; the account logged is the one
// OnLoggedIn stored, if any.
void IrcRoom::OnSaslSuccess(const IrcMessage& /*m*/) {
    if (state_ != State::kRegistering) return;
    log_("IRC: logged in" + (own_account_.empty() ? std::string() : " as " + own_account_));
    EndCaps();
}

void IrcRoom::OnSaslAlready(const IrcMessage& /*m*/) {
    if (state_ != State::kRegistering) return;
    EndCaps();
}

// Disconnects without EndCaps, so registration is never completed without the login.
void IrcRoom::OnSaslFailed(const IrcMessage& m) {
    if (state_ != State::kRegistering) return;
    // Refused: the reason is the server's; the bot stays out and tries again later.
    log_("error: IRC: SASL login refused (" + m.command +
         "): " + LogSafe(m.params.empty() ? std::string() : m.params.back()));
    own_account_.clear();
    Disconnect("not logged in");
}

}  // namespace client
