#pragma once

// How GoogleTest prints the value types the tests compare, so a failing comparison shows
// text instead of a dump of bytes. Every test file that compares one of these includes this
// header (the harness does), so each type prints one way throughout a test program.

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

#include "bot/data_files.h"
#include "bot/member_table.h"
#include "client/irc_room.h"
#include "common/clock.h"
#include "web/json_sources.h"
#include "web/weather_mod.h"

namespace infobot {

namespace print_detail {
inline std::string Quoted(const std::string& text) { return ::testing::PrintToString(text); }
}  // namespace print_detail

// {Handle "Bob", SN's "Bob,", ...}: the cells that are not empty, by column caption.
inline void PrintTo(const MemberRow& row, std::ostream* os) {
    *os << "{";
    bool first = true;
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        if (row.cells[c].empty()) continue;
        *os << (first ? "" : ", ") << kColumnCaptions[c] << " "
            << print_detail::Quoted(row.cells[c]);
        first = false;
    }
    *os << "}";
}

// 12/14/2003 21:05:07
inline void PrintTo(const DateTime& t, std::ostream* os) {
    const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    *os << t.month << "/" << t.day << "/" << t.year << " " << two(t.hour) << ":" << two(t.minute)
        << ":" << two(t.second);
}

inline void PrintTo(const Fingerprint& f, std::ostream* os) {
    if (!f.present) {
        *os << "{absent}";
        return;
    }
    *os << "{" << f.size << " bytes, hash " << std::hex << f.hash << std::dec << "}";
}

inline void PrintTo(const FileStatus& s, std::ostream* os) {
    *os << (s.ok() ? std::string("ok") : "error " + print_detail::Quoted(s.error)) << " ";
    PrintTo(s.fingerprint, os);
}

inline void PrintTo(const WeatherValues& v, std::ostream* os) {
    *os << "{city '" << v.city << "', state '" << v.state << "', " << v.temperature
        << ", condition '" << v.condition << "', feels '" << v.feels_like << "', visibility '"
        << v.visibility << "', wind '" << v.wind << "'}";
}

inline void PrintTo(const LiveWeather& v, std::ostream* os) {
    *os << "{city '" << v.city << "', state '" << v.state << "', condition '" << v.condition
        << "', temperature '" << v.temperature << "', feels '" << v.feels_like << "', wind '"
        << v.wind << "', visibility '" << v.visibility << "'}";
}

}  // namespace infobot

namespace client {

// irc://host:6667/#channel, or ircs://
inline void PrintTo(const IrcAddress& a, std::ostream* os) {
    *os << (a.tls ? "ircs://" : "irc://") << a.host << ":" << a.port << "/" << a.channel;
}

}  // namespace client
