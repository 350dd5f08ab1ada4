#include <algorithm>
#include <cctype>
#include <cstring>

#include "client/irc_room.h"
#include "common/text.h"

namespace client {

std::optional<IrcAddress> ParseIrcUrl(std::string_view url) {
    IrcAddress address;
    const std::string scheme = infobot::LCase(url.substr(0, std::min<std::size_t>(url.size(), 7)));
    if (infobot::StartsWith(scheme, "irc://")) {
        url.remove_prefix(6);
    } else if (scheme == "ircs://") {
        url.remove_prefix(7);
        address.tls = true;
        address.port = 6697;
    } else {
        return std::nullopt;
    }
    const std::size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view authority = url.substr(0, slash);
    std::string_view path = url.substr(slash + 1);
    // The port: after the closing bracket of an IPv6 host, else after the last ':'.
    std::string_view port;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        address.host = std::string(authority.substr(1, close - 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return std::nullopt;
            port = rest.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        address.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (address.host.empty() || address.host.find_first_of(" @/?#") != std::string::npos) {
        return std::nullopt;
    }
    if (!port.empty() || authority.find(':') != std::string_view::npos) {
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        // At most five digits get here, so the largest value is 99999 and std::stoi cannot
        // overflow.
        const int value = std::stoi(std::string(port));
        if (value < 1 || value > 65535) return std::nullopt;
        address.port = static_cast<std::uint16_t>(value);
    }
    // Channel: the path up to ",flags", "?key" or a further '/'; "%23" stands for '#'.
    path = path.substr(0, std::min(path.find_first_of("?/"), path.size()));
    if (const std::size_t comma = path.find(','); comma != std::string_view::npos) {
        // Only the flags that describe the channel are taken: anything else after a comma
        // (a second channel, a nick) is not one channel.
        for (std::string_view flags = path.substr(comma + 1); !flags.empty();) {
            const std::string_view flag = flags.substr(0, flags.find(','));
            if (flag != "needkey" && flag != "needpass" && flag != "ischannel") return std::nullopt;
            // Drops the flag and its comma; the last flag has no comma, so the count is held to
            // what is left.
            flags.remove_prefix(std::min(flag.size() + 1, flags.size()));
        }
        path = path.substr(0, comma);
    }
    std::string channel;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() &&
            std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
            channel +=
                static_cast<char>(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            channel += path[i];
        }
    }
    // A bare name gets its '#': "help" becomes "#help", as "%23help" already has. An empty path
    // becomes "#" and fails the length test below.
    if (channel.empty() || std::strchr("#&+!", channel[0]) == nullptr) channel.insert(0, "#");
    // Tested after decoding, so that "%0D" or "%2C" cannot bring in a line end or a second
    // channel. The length 6 keeps the NUL in the set.
    if (channel.size() < 2 ||
        channel.find_first_of(std::string_view(" ,\x07\r\n\0", 6)) != std::string::npos) {
        return std::nullopt;
    }
    address.channel = channel;
    return address;
}

}  // namespace client
