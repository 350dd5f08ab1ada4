/*
 * Percent-encodes text for URLs and decides whether a numeric IP address belongs to this machine
 * or its network. IsPrivateAddress tries the text as IPv4, then as IPv6, and hands the parsed
 * bytes, highest first, to the range test of that family. An IPv4 address embedded in an IPv6 one
 * goes back to the IPv4 test. Nothing is kept between calls.
 */
#include "web/url.h"

#include <array>
#include <cstdint>
#include <optional>

namespace infobot {
namespace {

using Ipv4 = std::array<std::uint8_t, 4>;
using Ipv6 = std::array<std::uint8_t, 16>;

// Takes exactly four decimal parts joined by dots, with nothing before, between or after them.
std::optional<Ipv4> ParseIpv4(std::string_view text) {
    Ipv4 bytes{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        unsigned value = 0;
        std::size_t digits = 0;
        // Stopping at three digits keeps value small. A fourth digit stays in text and fails the
        // next test: in "1234.0.0.1" the second round finds "4" where a dot must stand.
        while (!text.empty() && text.front() >= '0' && text.front() <= '9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(text.front() - '0');
            text.remove_prefix(1);
            ++digits;
        }
        if (digits == 0 || value > 255) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    if (!text.empty()) return std::nullopt;
    return bytes;
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Reads the groups of one side of "::" into words; a dotted IPv4 tail counts as two.
bool ParseGroups(std::string_view text, std::array<std::uint16_t, 8>& words, std::size_t& count) {
    count = 0;
    while (!text.empty()) {
        const std::size_t colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        if (group.find('.') != std::string_view::npos && colon == std::string_view::npos) {
            const auto v4 = ParseIpv4(group);
            if (!v4 || count > 6) return false;
            words[count++] = static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]);
            words[count++] = static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]);
            return true;
        }
        // An empty group means a leading colon or a second "::", since the caller has already
        // split the text at the first one.
        if (group.empty() || group.size() > 4 || count == 8) return false;
        unsigned value = 0;
        for (const char ch : group) {
            const int digit = HexDigit(ch);
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        words[count++] = static_cast<std::uint16_t>(value);
        if (colon == std::string_view::npos) return true;
        text.remove_prefix(colon + 1);
        if (text.empty()) return false;  // a trailing single colon
    }
    // Reached only for empty text, which is valid here: in "::1" the side before the gap has no
    // groups.
    return true;
}

std::optional<Ipv6> ParseIpv6(std::string_view text) {
    if (const std::size_t zone = text.find('%'); zone != std::string_view::npos) {
        text = text.substr(0, zone);  // "fe80::1%eth0"
    }
    std::array<std::uint16_t, 8> head{};
    std::array<std::uint16_t, 8> tail{};
    std::size_t head_count = 0;
    std::size_t tail_count = 0;
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        if (!ParseGroups(text, head, head_count) || head_count != 8) return std::nullopt;
    } else {
        // The gap must stand for at least one zero group, so the two sides hold seven at most.
        if (!ParseGroups(text.substr(0, gap), head, head_count) ||
            !ParseGroups(text.substr(gap + 2), tail, tail_count) || head_count + tail_count > 7) {
            return std::nullopt;
        }
    }
    std::array<std::uint16_t, 8> words{};
    // The head fills from the front and the tail from the back, leaving zeros between. For
    // "fe80::1", words[0] is 0xFE80 and words[7] is 1.
    for (std::size_t i = 0; i < head_count; ++i) words[i] = head[i];
    for (std::size_t i = 0; i < tail_count; ++i) words[8 - tail_count + i] = tail[i];
    Ipv6 bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] & 0xFF);
    }
    return bytes;
}

// The mask in the 172 test keeps the high four bits, so second bytes 16 to 31 match: 20 & 0xF0 is
// 16, while 32 stays 32.
bool IsPrivateIpv4(const Ipv4& a) {
    return a[0] == 0                                // 0/8: "this network", reaches this host
           || a[0] == 10                            // 10/8
           || a[0] == 127                           // 127/8 loopback
           || (a[0] == 169 && a[1] == 254)          // 169.254/16 link-local
           || (a[0] == 172 && (a[1] & 0xF0) == 16)  // 172.16/12
           || (a[0] == 192 && a[1] == 168);         // 192.168/16
}

bool IsPrivateIpv6(const Ipv6& a) {
    bool zero_first_ten = true;
    for (std::size_t i = 0; i < 10; ++i) zero_first_ten = zero_first_ten && a[i] == 0;
    const Ipv4 last{a[12], a[13], a[14], a[15]};
    if (zero_first_ten && a[10] == 0xFF && a[11] == 0xFF) return IsPrivateIpv4(last);  // mapped
    if (zero_first_ten && a[10] == 0 && a[11] == 0) {
        // "::" and "::1", and the old IPv4-compatible form "::a.b.c.d".
        return last[0] == 0 || IsPrivateIpv4(last);
    }
    return (a[0] & 0xFE) == 0xFC                        // fc00::/7 unique local
           || (a[0] == 0xFE && (a[1] & 0xC0) == 0x80);  // fe80::/10 link-local
}

}  // namespace

bool IsPrivateAddress(std::string_view ip) {
    // A URL writes an IPv6 host in brackets, "[::1]"; the parsers take it without them.
    if (ip.size() >= 2 && ip.front() == '[' && ip.back() == ']') ip = ip.substr(1, ip.size() - 2);
    if (const auto v4 = ParseIpv4(ip)) return IsPrivateIpv4(*v4);
    if (const auto v6 = ParseIpv6(ip)) return IsPrivateIpv6(*v6);
    return true;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Three characters per byte is the most the loop can add, so out never has to grow.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // A plain char may be negative from 0x80 up, and its shifted value would then index
        // outside kHex. As unsigned, byte 0xE9 gives "%E9".
        const auto b = static_cast<unsigned char>(ch);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                           (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~';
        if (plain) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        }
    }
    return out;
}

}  // namespace infobot
