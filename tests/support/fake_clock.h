#pragma once

// A clock for tests: it starts at a set local time and moves on a little every time the
// bot looks at it or idles, so waits end at once instead of sleeping.

#include "common/clock.h"

namespace infobot::test_support {

class FakeClock final : public Clock {
public:
    explicit FakeClock(DateTime start = {2003, 12, 14, 21, 5, 7}) { Set(start); }

    DateTime Now() override { return FromSerialSeconds(static_cast<long long>(serial_)); }
    double SecondsSinceMidnight() override {
        serial_ += kStep;
        const double day = static_cast<double>(static_cast<long long>(serial_) / 86400 * 86400);
        return serial_ - day;
    }
    void Idle() override { serial_ += kStep; }

    void Set(const DateTime& t) { serial_ = static_cast<double>(SerialSeconds(t)); }
    void Advance(double seconds) { serial_ += seconds; }

private:
    static constexpr double kStep = 0.25;
    double serial_ = 0;
};

}  // namespace infobot::test_support
