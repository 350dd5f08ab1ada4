#pragma once

// The one clock of the bot: local date and time, and the seconds-since-midnight clock
// that Pause watches. The app uses SystemClock; tests use a fake that jumps.

#include <string>
#include <string_view>

namespace infobot {

struct DateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const DateTime&) const = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Returns the current local date and time.
    virtual DateTime Now() = 0;
    // Returns the seconds since local midnight, with fractions.
    virtual double SecondsSinceMidnight() = 0;
    // Lets the host idle briefly while a wait goes on (a real clock sleeps; a fake one jumps).
    virtual void Idle() = 0;
};

class SystemClock final : public Clock {
public:
    DateTime Now() override;
    double SecondsSinceMidnight() override;
    void Idle() override;
};

// Returns the number of seconds from 1/1/1970 0:00:00 to t, counting t as UTC.
long long SerialSeconds(const DateTime& t);

// Returns the DateTime that lies serial seconds after 1/1/1970 0:00:00.
DateTime FromSerialSeconds(long long serial);

// Returns t in the bot's one date form: M/D/YYYY h:mm:ss AM (US short date, long time).
std::string FormatDateTime(const DateTime& t);

// Reads a text written by FormatDateTime (leading and trailing blanks allowed); false when
// it is not one.
bool ParseDateTime(std::string_view text, DateTime& out);

}  // namespace infobot
