// How long the bot takes per chat line, per start-up and per save, at 3, 1,000, 10,000 and
// 100,000 members (and a tenth as many banned names). Replies are typed into the simulated
// client with no pause. The read and copy benchmarks time the same bytes as the data files
// with plain file calls, as the yardstick for start-up and save (a plain copy, and one made
// durable as a save is).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "allocation_count.h"
#include "bench_members.h"
#include "bot/data_files.h"
#include "client/local_room.h"
#include "rig/bot_host.h"
#include "support/fake_clock.h"

namespace infobot {
namespace {

namespace fs = std::filesystem;

// A private folder that is removed with everything in it.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "infobot-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

struct Rig {
    test_support::FakeClock clock;
    NoPages pages;
    BotHost wired;
    Bot& bot = wired.bot();
    client::LocalRoom& room = *wired.local_room();

    explicit Rig(int members, const fs::path& data_dir = {})
        : wired(Settings{}, std::make_unique<client::LocalRoom>(),
                HostServices{clock, pages, [] { return 0.5; }, [] {}, [](std::string_view) {}},
                BotHostOptions{.data_dir = data_dir, .pace = 0}) {
        if (data_dir.empty()) {
            for (int i = 0; i < members; ++i) bot.state().lst.Append(BenchMember(i));
            for (int i = 0; i < members / 10; ++i)
                bot.state().List1.Add("banned" + std::to_string(i));
        }
        bot.StartUp();
        Settle();
    }

    void Settle() { wired.Settle(); }

    void Say(const std::string& sender, const std::string& text) {
        room.SayAs(sender, text);
        Settle();
    }
};

int Members(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// The heap allocations of each iteration, as the counter allocations.
class AllocationCount {
public:
    explicit AllocationCount(benchmark::State& state) : state_(state), start_(AllocationsSoFar()) {}
    ~AllocationCount() {
        state_.counters["allocations"] = benchmark::Counter(
            static_cast<double>(AllocationsSoFar() - start_), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    std::size_t start_;
};

void BM_PlainLine(benchmark::State& state) {
    Rig rig(Members(state));
    const AllocationCount count(state);
    for (auto _ : state) rig.Say("Screen Name1", "just chatting away in the room");
    state.SetItemsProcessed(state.iterations());
}

void BM_Seen(benchmark::State& state) {
    Rig rig(Members(state));
    const AllocationCount count(state);
    for (auto _ : state) rig.Say("Screen Name1", ".seen member2");
    state.SetItemsProcessed(state.iterations());
}

// A new member registers; the row is taken out again, untimed, so the table keeps its size.
void BM_Registration(benchmark::State& state) {
    Rig rig(Members(state));
    for (auto _ : state) {
        rig.Say("Newcomer", ".handle newcomer");
        state.PauseTiming();
        auto& lst = rig.bot.state().lst;
        if (!lst.empty()) lst.Erase(lst.size() - 1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

// A member with two waiting messages arrives and hears them; they are put back untimed.
void BM_ArrivalPlayback(benchmark::State& state) {
    Rig rig(Members(state));
    auto& lst = rig.bot.state().lst;
    for (auto _ : state) {
        state.PauseTiming();
        lst.SetCell(1, kMSG1, "[member0] see you at eight");
        lst.SetCell(1, kMSG2, "[member2] bring the cards");
        state.ResumeTiming();
        rig.Say("OnlineHost", "Screen Name1 has entered the room.");
    }
    state.SetItemsProcessed(state.iterations());
}

// One person enters a room of state.range(0) people and leaves again: the client's people
// list and its entry records follow, and the bot greets the arrival.
void BM_PeopleArrive(benchmark::State& state) {
    Rig rig(3);
    for (int i = 0; i < Members(state); ++i) rig.room.Enter("Person" + std::to_string(i));
    rig.Settle();
    for (auto _ : state) {
        rig.room.Enter("Newcomer");
        rig.Settle();
        rig.room.Leave("Newcomer");
        rig.Settle();
    }
    state.SetItemsProcessed(state.iterations());
}

// Writes the data files of a table of members into dir.
void WriteDataFiles(const fs::path& dir, int members) {
    Rig rig(members);
    (void)WriteMemberTable(rig.bot.state().lst.rows(), dir / kRecordsFile);
    (void)SaveList(dir / kBannedFile, rig.bot.state().List1);
    (void)SaveList(dir / kQuotesFile, rig.bot.state().List2);
}

std::int64_t DataBytes(const fs::path& dir) {
    std::int64_t total = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) total += static_cast<std::int64_t>(entry.file_size());
    return total;
}

// Times the start-up of a bot on the data files in dir (it finds no journal to replay).
void TimeStartUps(benchmark::State& state, const fs::path& dir) {
    for (auto _ : state) {
        auto rig = std::make_unique<Rig>(0, dir);
        benchmark::DoNotOptimize(rig->bot.state().lst.size());
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * DataBytes(dir));
}

// Start-up: the bot loads the three files.
void BM_Load(benchmark::State& state) {
    TempDir dir;
    WriteDataFiles(dir.path, Members(state));
    TimeStartUps(state, dir.path);
}

// Start-up from a damaged Records.txt whose rows all have one handle and one screen name:
// the index must stay linear when every row shares its keys.
void BM_LoadSharedKeys(benchmark::State& state) {
    TempDir dir;
    MemberTable rows(static_cast<std::size_t>(Members(state)), BenchMember(7));
    (void)WriteMemberTable(rows, dir.path / kRecordsFile);
    TimeStartUps(state, dir.path);
}

// Save at shut-down, the journal's close included.
void BM_Save(benchmark::State& state) {
    TempDir dir;
    WriteDataFiles(dir.path, Members(state));
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<Rig>(0, dir.path);
        state.ResumeTiming();
        rig->bot.ShutDown();
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * DataBytes(dir.path));
}

// Bytes of heap in use, small blocks and mapped ones.
std::size_t Heap() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The heap the bot holds once it has loaded the files, per byte of the files (the counter
// file_multiple); the table, the lists and their indexes are nearly all of it.
void BM_LoadedMemory(benchmark::State& state) {
    TempDir dir;
    WriteDataFiles(dir.path, Members(state));
    const double file_bytes = static_cast<double>(DataBytes(dir.path));
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ::malloc_trim(0);
        const auto before = Heap();
        state.ResumeTiming();
        auto rig = std::make_unique<Rig>(0, dir.path);
        state.PauseTiming();
        held = static_cast<double>(Heap() - before);
        rig.reset();
        state.ResumeTiming();
    }
    state.counters["file_multiple"] = held / file_bytes;
    state.counters["held_MB"] = held / 1e6;
}

// The yardsticks: reading the same bytes (cat) and writing a copy of them (cp).
// The bytes of the file at path, read whole.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Copies the three data files of dir into copies; when synced, each copy and then the folder
// are flushed to the disk, as a save flushes them.
void CopyDataFiles(const fs::path& dir, const fs::path& copies, bool synced) {
    for (const char* name : {"Records.txt", "banned.txt", "quotes.txt"}) {
        fs::copy_file(dir / name, copies / name, fs::copy_options::overwrite_existing);
        if (!synced) continue;
        const int fd = ::open((copies / name).c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
    }
    if (!synced) return;
    const int folder = ::open(copies.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
}

void BM_ReadBytes(benchmark::State& state) {
    TempDir dir;
    WriteDataFiles(dir.path, Members(state));
    for (auto _ : state) {
        for (const auto& entry : fs::directory_iterator(dir.path)) {
            const std::string bytes = FileBytes(entry.path());
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * DataBytes(dir.path));
}

// What keeping the bytes in memory costs at start-up: copying them, once read, into memory
// new to the process, whose every page the system must first find and clear. A loader that
// holds the table pays at least this on top of reading.
void BM_StoreBytes(benchmark::State& state) {
    TempDir dir;
    WriteDataFiles(dir.path, Members(state));
    std::string bytes;
    for (const auto& entry : fs::directory_iterator(dir.path)) bytes += FileBytes(entry.path());
    const std::size_t size = std::max<std::size_t>(bytes.size(), 1);
    for (auto _ : state) {
        void* fresh =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (fresh == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            break;
        }
        std::memcpy(fresh, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(fresh);
        state.PauseTiming();
        ::munmap(fresh, size);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * DataBytes(dir.path));
}

// Copies the data files of the state's size over and over; synced as CopyDataFiles says.
void CopyBenchmark(benchmark::State& state, bool synced) {
    TempDir dir;
    WriteDataFiles(dir.path, Members(state));
    const fs::path copies = dir.path / "copies";
    fs::create_directory(copies);
    for (auto _ : state) CopyDataFiles(dir.path, copies, synced);
    state.SetBytesProcessed(state.iterations() * DataBytes(dir.path));
}

void BM_CopyBytes(benchmark::State& state) { CopyBenchmark(state, false); }

// The same copy made durable as a save is: each copy flushed to the disk, then the folder.
void BM_CopyBytesSynced(benchmark::State& state) { CopyBenchmark(state, true); }

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgName("members")->Arg(3)->Arg(1000)->Arg(10000)->Arg(100000);
}

BENCHMARK(BM_PlainLine)->Apply(Sizes);
BENCHMARK(BM_Seen)->Apply(Sizes);
BENCHMARK(BM_Registration)->Apply(Sizes);
BENCHMARK(BM_ArrivalPlayback)->Apply(Sizes);
BENCHMARK(BM_PeopleArrive)->ArgName("members")->Arg(3)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Load)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSharedKeys)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadedMemory)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytes)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreBytes)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBytes)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBytesSynced)->Apply(Sizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace infobot

BENCHMARK_MAIN();
