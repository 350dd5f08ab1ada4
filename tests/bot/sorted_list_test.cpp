/*
 * Checks that SortedList orders entries without regard to case, that RemoveDuplicates drops only
 * exact twins and returns how many went, and that RemoveAt ignores an index past the end.
 */
#include "bot/sorted_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace infobot {
namespace {

TEST(SortedList, KeepsCaseFreeOrderAndDropsNeighbouringTwins) {
    SortedList list;
    for (const char* entry : {"zorv", "Bob", "alice", "bob", "Carol", "bob"}) list.Add(entry);
    EXPECT_EQ(list.entries(),
              (std::vector<std::string>{"alice", "Bob", "bob", "bob", "Carol", "zorv"}));
    EXPECT_EQ(list.RemoveDuplicates(), 1u);
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"alice", "Bob", "bob", "Carol", "zorv"}));
    SortedList anns;
    for (const char* entry : {"Ann", "Ann", "Ann"}) anns.Add(entry);
    EXPECT_EQ(anns.RemoveDuplicates(), 2u);
    EXPECT_EQ(anns.entries(), (std::vector<std::string>{"Ann"}));
    // Equal texts must stand side by side: in the order added, "[Ann] Life" would part the two
    // "[Ann] life" and nothing would be removed.
    SortedList lives;
    for (const char* entry : {"[Ann] life", "[Ann] Life", "[Ann] life"}) lives.Add(entry);
    EXPECT_EQ(lives.RemoveDuplicates(), 1u);
    SortedList one;
    one.Add("x");
    EXPECT_EQ(one.RemoveDuplicates(), 0u);
    list.RemoveAt(99);
    list.RemoveAt(0);
    EXPECT_EQ(list[0], "Bob");
}

}  // namespace
}  // namespace infobot
