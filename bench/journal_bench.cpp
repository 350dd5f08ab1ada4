// The journal's cost per change: encoding a change, and one flushed record per chat line
// (state.range(0) changes a line).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bot/journal.h"

namespace {

using namespace infobot;
namespace fs = std::filesystem;

struct JournalRig {
    JournalRig() {
        // The process id keeps runs going on at once in separate folders.
        dir = fs::temp_directory_path() / ("infobot-journal-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        MemberRow row;
        row[kHandle] = "Bob";
        row[kSNs] = "Bob,";
        for (int i = 0; i < 1000; ++i) state.lst.Append(row);
        journal.Create(dir / kJournalFile, {});
    }
    ~JournalRig() {
        journal.Remove();
        std::error_code ignored;
        // This overload reports failure through ignored; an exception leaving a destructor would
        // end the program.
        fs::remove_all(dir, ignored);
    }

    fs::path dir;
    BotState state;
    // Built from state, so it must be declared after it; it is then also destroyed first.
    Journal journal{state};
};

void BM_JournalCommitPerLine(benchmark::State& st) {
    JournalRig rig;
    const auto changes = static_cast<std::size_t>(st.range(0));
    std::size_t n = 0;
    for (auto _ : st) {
        // n runs on across iterations, so rows take turns: with 10 changes a line, the first sets
        // rows 0 to 9, the second 10 to 19.
        for (std::size_t i = 0; i < changes; ++i, ++n) {
            rig.state.lst.SetCell(n % rig.state.lst.size(), kSeen,
                                  "12/14/2003 9:05:07 PM|Lobby " + std::to_string(n));
        }
        if (!rig.journal.Commit()) st.SkipWithError("commit failed");
    }
    // Counts changes, not lines: 5 iterations at 10 changes report 50 items.
    st.SetItemsProcessed(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_JournalCommitPerLine)->Arg(1)->Arg(10)->Arg(1000);

void BM_JournalRecordOnly(benchmark::State& st) {
    JournalRig rig;
    std::size_t n = 0;
    for (auto _ : st) {
        rig.state.lst.SetCell(n % rig.state.lst.size(), kSeen, "12/14/2003 9:05:07 PM|Lobby");
        // Drops the recorded changes now and then without touching the disk.
        if (++n % 4096 == 0) {
            // Every 4096th change commits with the clock stopped, so that cost stays untimed.
            st.PauseTiming();
            rig.journal.Commit();
            st.ResumeTiming();
        }
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_JournalRecordOnly);

}  // namespace
