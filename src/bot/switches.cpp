/*
 * Holds the caption and start tick of each command switch in one constant table.
 */
#include "bot/switches.h"

namespace infobot {

// A row's position is its switch number, so rows must keep the order of Switch. The true rows
// match the "switches" default in settings.cpp, "1,3-5,7-16,19-21".
const std::array<SwitchInfo, kSwitchCount + 1> kSwitches = {{
    {"", false},
    {".handle", true},
    {".del", false},
    {".voice .devoice", true},
    {".op/.deop", true},
    {".msg", true},
    {"msgall", false},
    {".ban/.unban", true},
    {"all search's", true},
    {".addquote", true},
    {".website", true},
    {"add/rem SN", true},
    {".weather", true},
    {".definition", true},
    {".synonyms .antonyms", true},
    {".horoscope", true},
    {"add/rem AIM", true},
    {".clearban", false},
    {".clearquotes", false},
    {".banlist", true},
    {".link", true},
    {".name", true},
}};

}  // namespace infobot
