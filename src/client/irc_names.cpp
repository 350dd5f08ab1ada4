/*
 * Builds nicks and channel names by replacing single bytes, so a multi-byte UTF-8 character in a
 * screen name becomes several '_'.
 */
#include "client/irc_names.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace client {
namespace {

bool IsNickChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("[]\\`_^{|}-", c) != nullptr;
}

}  // namespace

std::string NickFromScreenName(std::string_view screen_name) {
    std::string nick;
    for (const char c : infobot::StripSpaces(screen_name)) nick += IsNickChar(c) ? c : '_';
    if (nick.empty()) return kFallbackNick;
    // A nick may not start with a digit or '-': "7up" becomes "_7up".
    if ((nick[0] >= '0' && nick[0] <= '9') || nick[0] == '-') nick.insert(0, "_");
    return nick;
}

std::string NickCandidate(const std::string& base, std::size_t k, std::size_t max_length) {
    const std::string suffix = k == 0 ? "" : k == 1 ? "_" : std::to_string(k - 1);
    // The base is cut, not the suffix, so candidates stay distinct: "InfoBot" with k = 3 and a
    // limit of 7 gives "InfoBo2".
    const std::size_t keep = max_length > suffix.size() ? max_length - suffix.size() : 1;
    return base.substr(0, std::min(base.size(), keep)) + suffix;
}

std::string ChannelFor(std::string_view room) {
    std::string channel = "#";
    // "Tea Room" becomes "#Tea_Room"; letter case is kept.
    for (const char c : room) {
        channel +=
            (c == ' ' || c == ',' || c == '\x07' || c == '\r' || c == '\n' || c == '\0') ? '_' : c;
    }
    return channel;
}

}  // namespace client
