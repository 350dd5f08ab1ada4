// The operator page's cost to the bot's thread: a page of 100 rows out of 100,000 members,
// plain and searched by screen name, as the bot's thread builds it; and a chat line with no
// page open and with ten pages open, each page fetching the state again on every change it
// hears of (as the browser does).

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_members.h"
#include "client/local_room.h"
#include "operator_page/operator_page.h"
#include "operator_page/page_model.h"
#include "rig/bot_host.h"
#include "support/fake_clock.h"

namespace infobot {
namespace {

using operator_page::HttpRequest;
using operator_page::OperatorPage;

struct Rig {
    test_support::FakeClock clock;
    NoPages pages;
    BotHost host;

    explicit Rig(int members)
        : host(Settings{}, std::make_unique<client::LocalRoom>(),
               HostServices{clock, pages, [] { return 0.5; }, [] {}, [](std::string_view) {}},
               BotHostOptions{.pace = 0}) {
        for (int i = 0; i < members; ++i) host.bot().state().lst.Append(BenchMember(i));
        for (int i = 0; i < 100; ++i) host.bot().state().List1.Add("banned" + std::to_string(i));
        host.bot().StartUp();
        host.Settle();
    }
};

// What the bot's thread does for one request of the page: the state with a page of the table.
void BM_OperatorStatePage(benchmark::State& state) {
    Rig rig(100000);
    operator_page::TableQuery query;
    if (state.range(0) == 0) {
        query.offset = 50000;
    } else {
        query.search = "screen name99999,";
    }
    const operator_page::RoomView room;
    for (auto _ : state) {
        const std::string body =
            operator_page::Dump(operator_page::StateJson(rig.host.bot().state(), query, room, 1));
        benchmark::DoNotOptimize(body.data());
    }
    state.SetLabel(state.range(0) == 0 ? "page 501 of 100,000 members" : "searched by screen name");
}

// A chat line with range(0) pages open, each fetching the state on every change it hears of.
void BM_ChatLineWithPagesOpen(benchmark::State& state) {
    Rig rig(1000);
    operator_page::PageOptions options;
    options.password = "bench";
    OperatorPage page(rig.host, options);
    page.SetReady();
    // Log in from a thread, as the server would, while this thread is the bot's.
    std::string cookie;
    {
        std::atomic<bool> done{false};
        std::thread login([&] {
            const auto response = page.Handle(
                {"POST", "/api/login", {}, {{"host", "bench"}}, R"({"password":"bench"})", "b"});
            for (const auto& [name, value] : response.headers) {
                if (name == "Set-Cookie") cookie = value.substr(0, value.find(';'));
            }
            done = true;
        });
        while (!done) rig.host.Settle(10);
        login.join();
    }
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> fetches{0};
    std::atomic<int> ended{0};
    std::vector<std::thread> pages;
    for (int i = 0; i < state.range(0); ++i) {
        pages.emplace_back([&] {
            std::uint64_t seen = 1;
            const HttpRequest fetch{"GET", "/api/state", {}, {{"cookie", cookie}}, "", "b"};
            while (!stop) {
                const std::uint64_t now = page.WaitForChange(seen, 0.05);
                if (now == 0) break;
                if (now == seen) continue;
                seen = now;
                page.Handle(fetch);
                ++fetches;
            }
            ++ended;
        });
    }
    client::LocalRoom& room = *rig.host.local_room();
    for (auto _ : state) {
        room.SayAs("Screen Name1", "just chatting away in the room");
        rig.host.Settle();
    }
    stop = true;
    // The pages' last fetches are answered so they can end.
    while (ended < static_cast<int>(pages.size())) rig.host.Settle(10);
    for (auto& thread : pages) thread.join();
    state.counters["page_fetches_per_line"] = benchmark::Counter(
        static_cast<double>(fetches.load()) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_OperatorStatePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatLineWithPagesOpen)->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace infobot
