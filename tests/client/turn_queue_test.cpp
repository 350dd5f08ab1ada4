#include "client/turn_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace client {
namespace {

using Pieces = std::vector<std::string>;

Pieces Drain(TurnQueue<std::string>& queue) {
    Pieces out;
    while (!queue.empty()) out.push_back(queue.Pop());
    return out;
}

TEST(TurnQueue, TakesTurnsALineEachAndKeepsAPiecesLineTogether) {
    TurnQueue<std::string> queue(100, 100);
    ASSERT_TRUE(queue.Push("a", {"a1"}));
    ASSERT_TRUE(queue.Push("a", {"a2 part 1", "a2 part 2"}));
    ASSERT_TRUE(queue.Push("a", {"a3"}));
    ASSERT_TRUE(queue.Push("b", {"b1"}));
    EXPECT_EQ(queue.Pop(), "a1");
    EXPECT_EQ(queue.Pop(), "b1");
    EXPECT_EQ(queue.Pop(), "a2 part 1");
    EXPECT_TRUE(queue.InLine());
    // c and b come while a's second line is half out: after it, and after a's next turn.
    ASSERT_TRUE(queue.Push("c", {"c1"}));
    ASSERT_TRUE(queue.Push("b", {"b2"}));
    EXPECT_EQ(queue.lines(), 4u);
    EXPECT_EQ(Drain(queue), (Pieces{"a2 part 2", "a3", "c1", "b2"}));
    EXPECT_EQ(queue.lines(), 0u);
    // Someone whose lines all went out starts again at the end of the turns.
    ASSERT_TRUE(queue.Push("b", {"b3"}));
    ASSERT_TRUE(queue.Push("a", {"a4"}));
    EXPECT_EQ(Drain(queue), (Pieces{"b3", "a4"}));
}

TEST(TurnQueue, RefusesLinesBeyondItsBoundsInAllAndForOnePerson) {
    TurnQueue<std::string> queue(3, 2);
    EXPECT_TRUE(queue.Push("a", {"a1"}));
    EXPECT_TRUE(queue.Push("a", {"a2"}));
    EXPECT_FALSE(queue.Push("a", {"a3"}));  // two for one person
    EXPECT_FALSE(queue.Push("b", {}));      // a line has at least one piece
    EXPECT_TRUE(queue.Push("b", {"b1"}));
    EXPECT_FALSE(queue.Push("c", {"c1"}));  // three in all
    EXPECT_EQ(queue.Pop(), "a1");
    EXPECT_TRUE(queue.Push("c", {"c1"}));
    EXPECT_EQ(Drain(queue), (Pieces{"b1", "a2", "c1"}));
}

}  // namespace
}  // namespace client
