// The per-person flood guard: a bucket of lines per person, an ignore span once it runs dry,
// renames carrying the state along, and a bounded memory.

#include "client/flood_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Verdict = client::FloodGuard::Verdict;

TEST(FloodGuard, IgnoresAPersonWhoFloodsAndOnlyThem) {
    client::FloodGuard guard(3, 30, 60);  // 3 lines per 30 s, then 60 s of silence
    for (int i = 0; i < 3; ++i) EXPECT_EQ(guard.Note("bob", 0), Verdict::kPass) << i;
    EXPECT_EQ(guard.Note("bob", 1), Verdict::kStartIgnoring);
    EXPECT_EQ(guard.Note("bob", 2), Verdict::kIgnored);
    EXPECT_TRUE(guard.Ignoring("bob", 61));
    EXPECT_EQ(guard.Note("amy", 2), Verdict::kPass);
    EXPECT_FALSE(guard.Ignoring("amy", 2));
    // After the span the bucket has refilled.
    EXPECT_FALSE(guard.Ignoring("bob", 61.5));
    EXPECT_EQ(guard.Note("bob", 62), Verdict::kPass);
}

TEST(FloodGuard, ASteadyTalkerWithinTheRateIsNeverIgnored) {
    client::FloodGuard guard(3, 30, 60);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(guard.Note("bob", i * 10.0), Verdict::kPass) << i;
}

TEST(FloodGuard, ARenameKeepsTheState) {
    client::FloodGuard guard(2, 30, 60);
    guard.Note("bob", 0);
    guard.Note("bob", 0);
    guard.Rename("bob", "bobby");
    EXPECT_EQ(guard.Note("bobby", 0), Verdict::kStartIgnoring);
    guard.Rename("bobby", "bob2");
    EXPECT_TRUE(guard.Ignoring("bob2", 1));
    EXPECT_FALSE(guard.Ignoring("bobby", 1));
    guard.Rename("nobody", "bob2");  // an unknown person takes nobody's state
    EXPECT_TRUE(guard.Ignoring("bob2", 1));
}

TEST(FloodGuard, ZeroLinesTurnsItOff) {
    client::FloodGuard guard(0, 30, 60);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(guard.Note("bob", 0), Verdict::kPass);
    EXPECT_FALSE(guard.Ignoring("bob", 0));
}

TEST(FloodGuard, ForgetsPeopleAtRestButNotThoseIgnored) {
    client::FloodGuard guard(1, 10, 1000);
    EXPECT_EQ(guard.Note("flooder", 0), Verdict::kPass);
    EXPECT_EQ(guard.Note("flooder", 0), Verdict::kStartIgnoring);
    // Thousands of passers-by, long after: the ones at rest are dropped, the ignored one stays.
    for (int i = 0; i < 5000; ++i) guard.Note("p" + std::to_string(i), 100 + i * 0.01);
    EXPECT_TRUE(guard.Ignoring("flooder", 200));
    EXPECT_EQ(guard.Note("flooder", 200), Verdict::kIgnored);
}

}  // namespace
