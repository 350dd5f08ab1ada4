#pragma once

// The 21 command switches of the "Commands" frame: their names, the numbers CheckN that the
// window, `switches=` and the console's /tick use, their captions and how they start.

#include <array>
#include <cstdint>
#include <string_view>

namespace infobot {

inline constexpr int kSwitchCount = 21;

// A switch by name; its value is its number N of CheckN.
enum class Switch : std::uint8_t {
    kHandle = 1,        // new registrations, and the hint to arriving strangers
    kDel = 2,           // ".del me"
    kVoice = 3,         // ".voice", ".devoice"
    kOp = 4,            // ".op", ".deop"
    kMsg = 5,           // ".msg"
    kMsgAll = 6,        // ".msgall"
    kBan = 7,           // ".ban", ".unban"
    kSearches = 8,      // ".google", ".yahoo", ".altavista", ".ebay", ".askjeeves"
    kAddQuote = 9,      // ".addquote"
    kWebsite = 10,      // ".website"
    kSnNames = 11,      // ".addsn", ".remsn"
    kWeather = 12,      // ".weather"
    kDefinition = 13,   // ".definition"
    kThesaurus = 14,    // ".synonyms", ".antonyms"
    kHoroscope = 15,    // ".horoscope"
    kAimNames = 16,     // ".addaim", ".remaim"
    kClearBan = 17,     // ".clearban"
    kClearQuotes = 18,  // ".clearquotes"
    kBanList = 19,      // ".banlist"
    kLink = 20,         // ".link"
    kName = 21,         // ".name"
};

// Returns N of CheckN.
constexpr int SwitchNumber(Switch s) { return static_cast<int>(s); }

struct SwitchInfo {
    std::string_view caption;
    bool ticked_at_start;
};

// The switch table, indexed by number 1 to 21 (index 0 is unused).
extern const std::array<SwitchInfo, kSwitchCount + 1> kSwitches;

// Returns the caption and start tick of a switch.
inline const SwitchInfo& InfoOf(Switch s) {
    return kSwitches[static_cast<std::size_t>(SwitchNumber(s))];
}

}  // namespace infobot
