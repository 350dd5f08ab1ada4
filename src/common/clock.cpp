/*
 * Converts dates to second counts and back in pure integer arithmetic, reads the system's local
 * time, and writes and reads one fixed text form. Both conversions pass through a day number, so
 * adding seconds to a SerialSeconds result and handing it to FromSerialSeconds carries over
 * midnights, month ends and leap days. No time zone enters that arithmetic; the SystemClock
 * methods apply one through localtime_r. ParseDateTime checks its ranges before it hands out a
 * DateTime, while the conversions take their fields as given.
 */
#include "common/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "common/text.h"

namespace infobot {
namespace {

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, int m, int d) {
    // Years run from March here, so the leap day comes last and January and February count to the
    // year before.
    y -= m <= 2 ? 1 : 0;
    // Subtracting 399 makes the division round down for negative years: -1 falls in era -1, not 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // March 1 is day 0 and January 1 day 306; for 1970-01-01 the sum below reaches 719468, which
    // the constant brings to 0.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // m must be 1 to 12, as it indexes the table.
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// Reads an unsigned decimal number of 1 to max_digits digits at text[i].
bool ReadNumber(std::string_view text, std::size_t& i, int max_digits, int& out) {
    int digits = 0;
    out = 0;
    // The digit limit leaves surplus digits unread: "123" with a limit of 2 gives 12, and the
    // caller's next Expect fails on the 3.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < max_digits) {
        out = out * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    return digits > 0;
}

bool Expect(std::string_view text, std::size_t& i, char c) {
    if (i >= text.size() || text[i] != c) return false;
    ++i;
    return true;
}

}  // namespace

DateTime SystemClock::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

double SystemClock::SecondsSinceMidnight() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto fraction =
        std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(seconds));
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction.count();
}

void SystemClock::Idle() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

long long SerialSeconds(const DateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600LL + t.minute * 60LL +
           t.second;
}

DateTime FromSerialSeconds(long long serial) {
    long long days = serial / 86400;
    long long rest = serial % 86400;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes day -1,
    // second 86399, which is 12/31/1969 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Inverse of DaysFromCivil.
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March: 0 is March, 10 is January of the next civil year.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return {y,
            m,
            d,
            static_cast<int>(rest / 3600),
            static_cast<int>(rest % 3600 / 60),
            static_cast<int>(rest % 60)};
}

std::string FormatDateTime(const DateTime& t) {
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d %d:%02d:%02d %s", t.month, t.day, t.year, hour12,
                  t.minute, t.second, t.hour < 12 ? "AM" : "PM");
    return buffer;
}

bool ParseDateTime(std::string_view text, DateTime& out) {
    const std::string trimmed = TrimBlanks(text);
    const std::string_view s = trimmed;
    std::size_t i = 0;
    DateTime t;
    int hour12 = 0;
    if (!ReadNumber(s, i, 2, t.month) || !Expect(s, i, '/') || !ReadNumber(s, i, 2, t.day) ||
        !Expect(s, i, '/') || !ReadNumber(s, i, 4, t.year) || !Expect(s, i, ' ') ||
        !ReadNumber(s, i, 2, hour12) || !Expect(s, i, ':') || !ReadNumber(s, i, 2, t.minute) ||
        !Expect(s, i, ':') || !ReadNumber(s, i, 2, t.second) || !Expect(s, i, ' ')) {
        return false;
    }
    const std::string_view suffix = s.substr(i);
    if (suffix != "AM" && suffix != "PM") return false;
    // The month is checked before DaysInMonth uses it as an index.
    if (t.month < 1 || t.month > 12 || t.year < 100 || t.day < 1 ||
        t.day > DaysInMonth(t.year, t.month) || hour12 < 1 || hour12 > 12 || t.minute > 59 ||
        t.second > 59) {
        return false;
    }
    // The remainder turns 12 AM into 0 and 12 PM into 12.
    t.hour = hour12 % 12 + (suffix == "PM" ? 12 : 0);
    // out is written only on success, so a failed parse leaves the caller's value alone.
    out = t;
    return true;
}

}  // namespace infobot
