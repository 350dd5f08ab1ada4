// Output pacing: a burst at once, then one line per interval, none without pacing.

#include "client/output_pacer.h"

#include <gtest/gtest.h>

namespace {

// Sends as many lines as the pacer lets go at now; returns how many went.
int SendAll(client::OutputPacer& pacer, double now) {
    pacer.Refill(now);
    int sent = 0;
    while (pacer.Ready() && sent < 1000) {
        pacer.Spend();
        ++sent;
    }
    return sent;
}

TEST(OutputPacer, SendsABurstThenOneLinePerInterval) {
    client::OutputPacer pacer(4, 2.0);
    pacer.Reset(100);
    EXPECT_EQ(SendAll(pacer, 100), 4);
    EXPECT_DOUBLE_EQ(pacer.Delay(), 2.0);
    EXPECT_EQ(SendAll(pacer, 101), 0);
    EXPECT_DOUBLE_EQ(pacer.Delay(), 1.0);
    EXPECT_EQ(SendAll(pacer, 102), 1);
    EXPECT_EQ(SendAll(pacer, 107), 2);  // 5 s: two and a half lines, the half kept
    EXPECT_EQ(SendAll(pacer, 108), 1);
    // A long silence refills no more than the burst.
    EXPECT_EQ(SendAll(pacer, 1000), 4);
}

TEST(OutputPacer, WaitsForTheFirstConnection) {
    // Nothing goes before a connection gives it its burst.
    client::OutputPacer pacer(3, 1.0);
    pacer.Refill(0);
    EXPECT_FALSE(pacer.Ready());
    pacer.Reset(0);
    EXPECT_EQ(SendAll(pacer, 0), 3);
}

TEST(OutputPacer, WithoutPacingNeverRunsDry) {
    struct Case {
        const char* name;
        int burst;
        double interval;
        bool unpace;
    };
    const Case cases[] = {
        {"interval 0", 4, 0.0, false},
        {"negative interval", 4, -1.0, false},
        {"unpaced at shut-down", 4, 5.0, true},
    };
    for (const Case& c : cases) {
        client::OutputPacer pacer(c.burst, c.interval);
        pacer.Reset(0);
        if (c.unpace) {
            EXPECT_EQ(SendAll(pacer, 0), 4) << c.name;  // paced until told otherwise
            pacer.Unpace();
        }
        EXPECT_EQ(SendAll(pacer, 0), 1000) << c.name;
        EXPECT_DOUBLE_EQ(pacer.Delay(), 0.0) << c.name;
    }
}

TEST(OutputPacer, ABurstBelowOneCountsAsOne) {
    for (const int burst : {0, -3}) {
        client::OutputPacer pacer(burst, 1.0);
        pacer.Reset(0);
        EXPECT_EQ(SendAll(pacer, 0), 1) << burst;
        EXPECT_EQ(SendAll(pacer, 10), 1) << burst;
    }
}

}  // namespace
