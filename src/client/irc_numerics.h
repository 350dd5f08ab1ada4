/*
 * Names the three-digit replies that the room's dispatch table maps to handlers. They are text
 * because the parser keeps a command as text and the table compares strings, so leading zeros
 * count. A new constant has no effect until the table has a row for it.
 */
#pragma once

// The IRC numeric replies the room service acts on or logs, by name.

#include <string_view>

namespace client::numeric {

// Must arrive within kRegisterTimeout of the connection coming up, or the room disconnects and
// retries.
inline constexpr std::string_view kWelcome = "001";
inline constexpr std::string_view kSupport = "005";
inline constexpr std::string_view kEndOfWho = "315";
inline constexpr std::string_view kEndOfWhois = "318";
inline constexpr std::string_view kWhoisAccount = "330";
inline constexpr std::string_view kWhoxReply = "354";
inline constexpr std::string_view kNames = "353";
inline constexpr std::string_view kEndOfNames = "366";
inline constexpr std::string_view kNoSuchChannel = "403";
// With echo-message on and a piece awaiting its echo, this marks that piece refused; otherwise it
// is only logged.
inline constexpr std::string_view kCannotSendToChan = "404";
inline constexpr std::string_view kTooManyChannels = "405";
inline constexpr std::string_view kErroneousNick = "432";
inline constexpr std::string_view kNickInUse = "433";
inline constexpr std::string_view kNickCollision = "436";
inline constexpr std::string_view kUnavailable = "437";
inline constexpr std::string_view kUserNotInChannel = "441";
inline constexpr std::string_view kNotOnChannel = "442";
inline constexpr std::string_view kChannelIsFull = "471";
inline constexpr std::string_view kInviteOnlyChan = "473";
inline constexpr std::string_view kBannedFromChan = "474";
inline constexpr std::string_view kBadChannelKey = "475";
inline constexpr std::string_view kNeedReggedNick = "477";
// Logged once per channel and connection.
inline constexpr std::string_view kChanOpPrivsNeeded = "482";
inline constexpr std::string_view kLoggedIn = "900";
inline constexpr std::string_view kLoggedOut = "901";
inline constexpr std::string_view kNickLocked = "902";
inline constexpr std::string_view kSaslSuccess = "903";
inline constexpr std::string_view kSaslFail = "904";
inline constexpr std::string_view kSaslTooLong = "905";
inline constexpr std::string_view kSaslAborted = "906";
// Has its own handler, apart from the SASL failures around it.
inline constexpr std::string_view kSaslAlready = "907";
inline constexpr std::string_view kSaslMechs = "908";

}  // namespace client::numeric
