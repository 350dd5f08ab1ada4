#pragma once

// The names the IRC room makes: its nick from a screen name, the nicks it falls back to when
// the server refuses one, and the channel for a room name a person typed.

#include <cstddef>
#include <string>
#include <string_view>

namespace client {

// The nick tried when a screen name gives none, or the server refuses every form of it.
inline constexpr char kFallbackNick[] = "InfoBot";
// The nick length every server accepts.
inline constexpr std::size_t kShortNick = 9;

// Returns a valid nick made from a screen name: blanks dropped, other odd characters '_'.
std::string NickFromScreenName(std::string_view screen_name);

// The nick tried k-th: the name, then name_, name1, name2, ..., each within max_length.
std::string NickCandidate(const std::string& base, std::size_t k, std::size_t max_length);

// Returns the channel for a room name typed by a person: '#' + name, blanks and the
// characters channel names cannot hold as '_'.
std::string ChannelFor(std::string_view room);

}  // namespace client
