#include "rig/bot_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;

TEST(BotHost, RunsATaskPostedFromAnotherThreadOnTheBotsThreadInOrder) {
    Harness h;
    const std::thread::id bot_thread = std::this_thread::get_id();
    std::vector<std::thread::id> ran_on;
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            h.host().Post([&, i] {
                ran_on.push_back(std::this_thread::get_id());
                order.push_back(i);
            });
        }
    });
    poster.join();
    EXPECT_TRUE(order.empty());
    h.Settle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ran_on, std::vector<std::thread::id>(3, bot_thread));
}

TEST(BotHost, ATaskPostedDuringAReplyWaitsUntilTheLineIsDone) {
    Harness h;
    // The task notes what the bot has said when it runs.
    std::vector<std::string> said_when_run;
    bool ran_in_line = false;
    bool posted = false;
    int turns = 100000;
    // Watches every pump until the bot is inside the line, then posts the task there.
    std::function<void()> watch = [&] {
        if (h.bot().intake().busy()) {
            h.host().Post([&] {
                ran_in_line = h.bot().intake().busy();
                said_when_run = h.Replies();
            });
            posted = true;
            // Asked to run while the line is in hand: the task waits.
            h.host().RunPosted();
            EXPECT_TRUE(h.host().HasPosted());
            return;
        }
        if (--turns > 0) h.desktop().Post(watch);
    };
    h.desktop().Post(watch);
    h.Say("Bob", ".help");
    ASSERT_TRUE(posted);
    EXPECT_FALSE(h.host().HasPosted());
    EXPECT_FALSE(ran_in_line);
    // The line's reply was out before the task ran.
    EXPECT_FALSE(said_when_run.empty());
    EXPECT_TRUE(h.Replies().empty());
}

TEST(BotHost, ATaskThatPostsAndSettlesRunsTheNextOneAfterItself) {
    Harness h;
    std::vector<int> order;
    h.host().Post([&] {
        h.host().Post([&] { order.push_back(2); });
        // Settling inside a task must not start the next task inside this one.
        h.Settle();
        order.push_back(1);
    });
    h.Settle();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(BotHost, WakesTheFaceFromThePostingThreadOnceTheTaskIsQueued) {
    Harness h;
    std::vector<bool> queued_when_woken;
    std::thread::id woken_on;
    h.host().set_wake([&] {
        queued_when_woken.push_back(h.host().HasPosted());
        woken_on = std::this_thread::get_id();
    });
    std::thread poster([&] { h.host().Post([] {}); });
    const std::thread::id poster_id = poster.get_id();
    poster.join();
    EXPECT_EQ(queued_when_woken, std::vector<bool>{true});
    EXPECT_EQ(woken_on, poster_id);
}

}  // namespace
}  // namespace infobot
