// How long the bot takes per chat line, with the member table and the banned list at
// realistic and at large sizes. Replies are typed into the simulated client with no pause.

#include <benchmark/benchmark.h>

#include <string>

#include "chat/bot.h"
#include "client/local_room.h"
#include "client/sim_client.h"
#include "desktop/sim_desktop.h"
#include "support/fake_clock.h"

namespace infobot {
namespace {

class NoPages final : public PageFetcher {
public:
    std::string GetPage(const std::string& /*url*/) override { return {}; }
};

struct Rig {
    desktop::SimDesktop desk;
    client::LocalRoom room;
    client::SimClient client{desk, room};
    testing::FakeClock clock;
    Settings settings;
    NoPages pages;
    Bot bot;

    Rig(int members, int banned)
        : bot(BotServices{desk, clock, settings, pages, [] { return 0.5; }, [] {},
                          [](std::string_view) {}},
              "", 0) {
        client.SignOn("InfoBot");
        for (int i = 0; i < members; ++i) {
            MemberRow row;
            row[kHandle] = "member" + std::to_string(i);
            row[kSNs] = "Screen Name" + std::to_string(i) + ",alt" + std::to_string(i) + ",";
            row[kLocked] = "No";
            row[kEnter] = "On";
            row[kVoiced] = i % 10 == 0 ? "by Op" : "No";
            row[kOP] = "No";
            bot.state().lst.Append(row);
        }
        for (int i = 0; i < banned; ++i) bot.state().List1.Add("banned" + std::to_string(i));
        bot.StartUp();
        Settle();
    }

    void Settle() {
        do {
            desk.Pump();
        } while (!bot.Idle());
    }
};

void BM_OrdinaryChat(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        rig.room.SayAs("ScreenName42", "just chatting away in the room");
        rig.Settle();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OrdinaryChat)->Args({100, 10})->Args({10000, 1000});

void BM_HelpReply(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)), 10);
    for (auto _ : state) {
        rig.room.SayAs("ScreenName42", ".help");
        rig.Settle();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HelpReply)->Arg(100)->Arg(10000);

}  // namespace
}  // namespace infobot

BENCHMARK_MAIN();
