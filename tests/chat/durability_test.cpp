/*
 * Runs the bot on real folders to check that what the room was told survives a crash, and that a
 * disk, journal or data file in trouble stops the bot instead of losing data. Changes go to the
 * journal before they are confirmed; an orderly end writes them to the data files and removes the
 * journal. A crash is played by letting a Harness go out of scope without Stop, and a second
 * Harness on the same folder is the next start, which replays the journal. The inner braces matter
 * for this: the first bot has to be gone before the second opens the folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "bot/journal.h"
#include "support/file_size_limit.h"
#include "support/harness.h"

namespace infobot {
namespace {

namespace fs = std::filesystem;
using test_support::Harness;
using test_support::HarnessOptions;
using test_support::ReadBytes;
using test_support::WriteBytes;

// A folder of the test's own, removed at the end.
class Folder {
public:
    Folder() {
        // The process id keeps test processes that run side by side apart, and the counter keeps
        // the folders within one process apart.
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("infobot-durable-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are used again over time, so a folder of the same name may remain from a run
        // that was cut short.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() {
        // With an error code, a failed removal is dropped instead of thrown; an exception leaving
        // a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The three data files as bytes ("-" for a missing one).
std::string Files(const fs::path& dir) {
    std::string out;
    for (const std::string_view name : {kRecordsFile, kBannedFile, kQuotesFile}) {
        const fs::path path = dir / name;
        out += std::string(name) + ":" + (fs::exists(path) ? ReadBytes(path) : "-") + "\n";
    }
    return out;
}

// Changes of every kind, each acknowledged in the room.
void Script(Harness& h) {
    h.AddMember("Boss", "Boss,")[kOP] = "by Owner";
    // AddMember changes the table without a chat line, so the change is committed by hand here.
    // The steps after it are lines and notices that go through the bot.
    h.bot().CommitChanges();
    // Bob registers first, because the lines after this one come from a member Bob or name him.
    h.Say("Bob", ".handle Bob");
    h.Say("Bob", ".website http://bob.example");
    h.Say("Boss", ".ban Troll");
    h.Say("Boss", ".voice Bob");
    h.Say("Bob", ".addquote all is well");
    h.Say("Boss", ".msg Bob, see me");
    h.Enter("Bob");
    h.Leave("Bob");
}

TEST(Durability, AfterACrashTheNextStartLeavesWhatAnOrderlyEndWould) {
    Folder crashed;
    {
        Harness h(HarnessOptions{.data_dir = crashed.path()});
        Script(h);
        // The process dies here: no shut-down, no save.
    }
    // Until a save the data files do not even exist; the whole script lives in the journal alone.
    EXPECT_EQ(Files(crashed.path()), "Records.txt:-\nbanned.txt:-\nquotes.txt:-\n");
    {
        Harness h(HarnessOptions{.data_dir = crashed.path()});
        // The start itself must not leave a half-finished save behind under the temporary's name.
        EXPECT_FALSE(fs::exists(crashed.path() / "Records.txt.tmp"));
        h.Stop();
        EXPECT_FALSE(fs::exists(crashed.path() / kJournalFile)) << "gone after the orderly end";
    }
    Folder orderly;
    {
        Harness h(HarnessOptions{.data_dir = orderly.path()});
        Script(h);
        h.Stop();
    }
    // Compared byte for byte, so the replay has to give the same rows in the same order as the run
    // that ended properly.
    EXPECT_EQ(Files(crashed.path()), Files(orderly.path()));
    // Two runs that saved nothing would compare equal too; the ban in the file shows that the
    // script took effect.
    EXPECT_NE(ReadBytes(orderly.path() / kBannedFile), "");
}

TEST(Durability, EachReplyFindsItsChangeOnDiskAlready) {
    Harness h;
    h.AddMember("Boss", "Boss,")[kOP] = "by Owner";
    // At the moment each reply shows, a copy of the data folder is a crash at that moment.
    Folder copy;
    std::vector<std::string> missed;
    // The handler that was there is kept and called first, so that Replies still sees the lines
    // counted at the end.
    auto record = h.client().on_line;
    h.client().on_line = [&](const std::string& sender, const std::string& text) {
        record(sender, text);
        // Only a line of the bot's own confirms something; the sender's line shows before its
        // change is made.
        if (sender != h.screen_name()) return;
        fs::copy_file(h.data_dir() / kJournalFile, copy.path() / kJournalFile,
                      fs::copy_options::overwrite_existing);
        // Nothing has been saved in this test, so an empty state and no fingerprints are the right
        // starting point for the replay.
        BotState state;
        Fingerprints none;
        const ReplayResult replay = ReplayJournal(copy.path() / kJournalFile, none, state);
        if (!replay.status) missed.push_back(text + ": " + replay.status.error);
        const bool has_bob = RowByHandle(state.lst, "Bob").has_value();
        const bool has_troll = !state.List1.empty();
        // Each confirmation is known by a phrase and asked only for its own change: Bob's row has
        // to be there when he is pointed to .help, but the ban need not be yet.
        if (text.find("type .help") != std::string::npos && !has_bob) missed.push_back(text);
        if (text.find("blocked") != std::string::npos && !has_troll) missed.push_back(text);
    };
    h.Say("Bob", ".handle Bob");
    h.Say("Boss", ".ban Troll");
    EXPECT_EQ(missed, std::vector<std::string>{});
    // Without the two replies the checks above would not have run, and an empty list of misses
    // would prove nothing.
    EXPECT_EQ(h.Replies().size(), 2u);
}

TEST(Durability, WhileTheJournalCannotBeWrittenNothingIsConfirmedAndTheBotWaits) {
    Folder dir;
    {
        Harness h(HarnessOptions{.data_dir = dir.path()});
        const auto journal = dir.path() / kJournalFile;
        // The disk is full: the journal cannot grow. It is freed after a while of waiting,
        // and what the room saw by then is kept.
        auto full = std::make_unique<test_support::FileSizeLimit>(fs::file_size(journal));
        int pumps = 0;
        test_support::Lines said_while_full;
        // The bot waits inside Say, so the test cannot act after it. It works because the wait
        // keeps pumping the desktop, which runs this timer.
        const auto timer = h.desktop().SetTimer([&] {
            // Does nothing for the first 199 calls, then acts once: after the reset full is empty
            // and later calls return here.
            if (!full || ++pumps < 200) return;
            // Taken before the limit is lifted, and emptying the transcript as it is read, so what
            // was said during the wait stays apart from what is said after it.
            said_while_full = h.Transcript();
            full.reset();
        });
        h.Say("Bob", ".handle Bob");
        h.desktop().KillTimer(timer);
        EXPECT_EQ(said_while_full, test_support::Lines{"Bob: .handle Bob"});
        EXPECT_EQ(h.Transcript(),
                  test_support::Lines{"InfoBot: Bob, type .help for a list of commands."});
        const auto retries = std::count_if(h.log.begin(), h.log.end(), [](const std::string& l) {
            return l.find("until the journal can be written") != std::string::npos;
        });
        // One message could come from a single attempt; two show that the bot goes on trying.
        EXPECT_GE(retries, 2);
        EXPECT_NE(h.log.back().find("the journal is written again"), std::string::npos);
        // Crash here: the confirmed registration is in the journal.
    }
    Harness h(HarnessOptions{.data_dir = dir.path()});
    EXPECT_TRUE(RowByHandle(h.state().lst, "Bob"));
}

TEST(Durability, AStopEndsTheWaitForAFullDiskWithTheJournalWhole) {
    Folder dir;
    {
        Harness h(HarnessOptions{.data_dir = dir.path()});
        h.Say("Al", ".handle Al");
        h.Transcript();
        // Declared after the harness and so destroyed before it, which lifts the limit before the
        // bot is taken down.
        const test_support::FileSizeLimit full(fs::file_size(dir.path() / kJournalFile));
        int pumps = 0;
        const auto timer = h.desktop().SetTimer([&] {
            // Comparing with == asks for the stop once, on the hundredth call, while Say is still
            // waiting for the disk.
            if (++pumps == 100) h.bot().RequestStop();
        });
        h.Say("Bob", ".handle Bob");
        h.desktop().KillTimer(timer);
        EXPECT_TRUE(h.bot().stop_requested());
        // Bob's change could not be written, so stopping must not confirm it either.
        EXPECT_EQ(h.Transcript(), test_support::Lines{"Bob: .handle Bob"});
    }
    Harness h(HarnessOptions{.data_dir = dir.path()});
    // Al was confirmed before the disk filled up. The failed attempts to add Bob must leave the
    // journal readable, or this start would be refused. Whether Bob is there is left open.
    EXPECT_TRUE(RowByHandle(h.state().lst, "Al"));
}

TEST(Durability, ExitFromTheBotsOwnAccountDropsTheJournal) {
    Folder dir;
    {
        Harness h(HarnessOptions{.data_dir = dir.path()});
        h.Say("Bob", ".handle Bob");
        // Splits the two members: Bob is in the data files from here on, while Al, who comes next,
        // is in the journal alone.
        h.bot().Save();
        h.Say("Al", ".handle Al");
        // The line is trimmed and lower-cased before it is compared, so the blanks and capitals
        // still make it .exit.
        h.Say(h.screen_name(), " .EXIT ");
        EXPECT_TRUE(h.ended);
        EXPECT_FALSE(fs::exists(dir.path() / kJournalFile));
    }
    Harness h(HarnessOptions{.data_dir = dir.path()});
    EXPECT_TRUE(RowByHandle(h.state().lst, "Bob"));
    EXPECT_FALSE(RowByHandle(h.state().lst, "Al")) << "changes since the last save are gone";
}

TEST(Durability, AFailedSaveAtTheEndKeepsTheJournalForTheNextStart) {
    Folder dir;
    {
        Harness h(HarnessOptions{.data_dir = dir.path()});
        h.Say("Bob", ".handle Bob");
        // Drops the answer to the registration, so that the check below sees the farewell alone.
        h.Replies();
        fs::create_directory(dir.path() / "quotes.txt.tmp");  // the temporary cannot be made
        EXPECT_FALSE(h.bot().ShutDown());
        h.Settle();
        EXPECT_EQ(h.Replies(), test_support::Lines{"[info bot] - UnLoaded"});
        // The save failed, so the journal is still the one place that holds Bob's row; removing it
        // here would lose him.
        EXPECT_TRUE(fs::exists(dir.path() / kJournalFile));
        // Clears the obstacle so that the save at the end of the next run can succeed.
        fs::remove(dir.path() / "quotes.txt.tmp");
    }
    Harness h(HarnessOptions{.data_dir = dir.path()});
    EXPECT_TRUE(RowByHandle(h.state().lst, "Bob"));
    h.Stop();
    EXPECT_FALSE(fs::exists(dir.path() / kJournalFile));
}

TEST(Durability, AFileThatIsThereButCannotBeReadStopsTheStartUntouched) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> make;
        const char* said;
    } const cases[] = {
        {"a folder named Records.txt",
         [](const fs::path& dir) { fs::create_directory(dir / kRecordsFile); },
         "not a regular file"},
        {"banned.txt a link to itself",
         [](const fs::path& dir) { fs::create_symlink(kBannedFile, dir / kBannedFile); },
         "banned.txt"},
        {"a journal of something else",
         [](const fs::path& dir) { WriteBytes(dir / kJournalFile, "garbage"); }, "not a journal"},
    };
    for (const Case& c : cases) {
        Folder dir;
        // A healthy file beside the bad one; a refused start must leave its bytes as they are.
        WriteBytes(dir.path() / kQuotesFile, "keep me\r\n");
        c.make(dir.path());
        // With start off, the test calls StartUp itself and can look at the refusal.
        Harness h(HarnessOptions{.start = false, .data_dir = dir.path()});
        EXPECT_FALSE(h.bot().StartUp()) << c.name;
        ASSERT_FALSE(h.log.empty()) << c.name;
        EXPECT_NE(h.log.back().find(c.said), std::string::npos) << c.name << ": " << h.log.back();
        h.Settle();
        EXPECT_TRUE(h.Replies().empty()) << c.name << ": no announcement";
        EXPECT_EQ(ReadBytes(dir.path() / kQuotesFile), "keep me\r\n") << c.name;
    }
}

TEST(Durability, ADamagedJournalStopsTheStartUntilItIsSetAside) {
    Folder dir;
    const fs::path journal = dir.path() / kJournalFile;
    {
        Harness h(HarnessOptions{.data_dir = dir.path()});
        h.Say("Bob", ".handle Bob");
        // Bob goes to the data files; Al and Cy are then in the journal alone, which decides who
        // is back after it is set aside.
        h.bot().Save();
        h.Say("Al", ".handle Al");
        h.Say("Cy", ".handle Cy");
        // The process dies here.
    }
    // One bit flipped in Al's change, with Cy's after it.
    std::string damaged = ReadBytes(journal);
    // Finds the text of Al's new row in the journal. Flipping the lowest bit turns its "A" (0x41)
    // into "@" (0x40), so the length stays the same and only the content is wrong. Cy's change
    // behind it puts the damage in the middle, not at the end where a crash could have cut a write
    // short.
    const std::size_t al = damaged.find("Al,");
    ASSERT_NE(al, std::string::npos);
    damaged[al] ^= 0x01;
    WriteBytes(journal, damaged);
    {
        Harness h(HarnessOptions{.start = false, .data_dir = dir.path()});
        EXPECT_FALSE(h.bot().StartUp());
        ASSERT_FALSE(h.log.empty());
        EXPECT_NE(h.log.back().find("is damaged at byte "), std::string::npos) << h.log.back();
        EXPECT_NE(h.log.back().find("--set-aside-journal"), std::string::npos) << h.log.back();
        EXPECT_EQ(ReadBytes(journal), damaged) << "left as it is";
    }
    // Set aside, twice: the second keeps the first.
    for (const std::string aside : {"infobot.journal.damaged", "infobot.journal.damaged.2"}) {
        // The start in the first round left a fresh journal, so the damaged one is put back for
        // the second.
        WriteBytes(journal, damaged);
        Harness h(HarnessOptions{.start = false, .data_dir = dir.path()});
        // The permission has to be given before StartUp, which reads the journal and otherwise
        // refuses as above.
        h.bot().AllowJournalSetAside(true);
        ASSERT_TRUE(h.bot().StartUp()) << aside;
        EXPECT_EQ(ReadBytes(dir.path() / aside), damaged) << aside;
        ASSERT_FALSE(h.log.empty());
        EXPECT_NE(h.log.back().find("set aside as"), std::string::npos) << h.log.back();
        EXPECT_NE(h.log.back().find(aside), std::string::npos) << h.log.back();
        EXPECT_TRUE(RowByHandle(h.state().lst, "Bob")) << aside;
        // Cy's change was itself undamaged, yet it is not picked out of the journal: once set
        // aside, no part of it is applied.
        EXPECT_FALSE(RowByHandle(h.state().lst, "Cy")) << aside << ": from the data files only";
        EXPECT_TRUE(fs::exists(journal)) << aside << ": a fresh journal";
    }
}

TEST(Durability, AMissingDataFolderIsMadeButNotItsParents) {
    Folder parent;
    {
        Harness h(HarnessOptions{.start = false, .data_dir = parent.path() / "new"});
        EXPECT_TRUE(h.bot().StartUp());
        EXPECT_TRUE(fs::is_directory(parent.path() / "new"));
    }
    // Two levels are missing here. A mistyped path should end the start rather than grow a new
    // tree of folders.
    Harness h(HarnessOptions{.start = false, .data_dir = parent.path() / "no" / "such"});
    EXPECT_FALSE(h.bot().StartUp());
    EXPECT_FALSE(fs::exists(parent.path() / "no"));
    EXPECT_NE(h.log.back().find("No such file"), std::string::npos) << h.log.back();
}

TEST(Durability, SavesKeepModeOwnerAndLinks) {
    Folder dir;
    Folder elsewhere;
    WriteBytes(elsewhere.path() / "real-records.txt", "");
    // The records file is a link to another folder. A save that put a new file in its place would
    // leave the link's target without the new rows.
    fs::create_symlink(elsewhere.path() / "real-records.txt", dir.path() / kRecordsFile);
    WriteBytes(dir.path() / kBannedFile, "troll\r\n");
    ::chmod((dir.path() / kBannedFile).c_str(), 0600);
    // Only root may give a file to another user, so the part about the owner is left out for other
    // users.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((dir.path() / kBannedFile).c_str(), 65534, 65534), 0);
    }

    Harness h(HarnessOptions{.data_dir = dir.path()});
    h.Say("Bob", ".handle Bob");
    h.Stop();
    EXPECT_TRUE(fs::is_symlink(dir.path() / kRecordsFile));
    // The row has to arrive in the file behind the link, not just be readable through the folder.
    EXPECT_NE(ReadBytes(elsewhere.path() / "real-records.txt").find("\"Bob\""), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / kBannedFile).c_str(), &info), 0);
    // The mask drops the bits for the file's type and leaves those chmod sets.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(info.st_uid, 65534u);
    }
}

TEST(Durability, RunningOutOfMemoryInAHandlerSkipsTheLine) {
    Harness h;
    h.AddMember("Bob", "Bob,");
    // The exception comes out of the page fetch, in the middle of the .weather handler.
    h.pages().while_fetching = [](const std::string&) { throw std::bad_alloc(); };
    h.Say("Bob", ".weather 10001");
    ASSERT_FALSE(h.log.empty());
    EXPECT_NE(h.log.back().find("failed"), std::string::npos) << h.log.back();
    h.pages().while_fetching = nullptr;
    // Bob has a handle already, so this changes nothing and just shows that the bot still answers
    // from his row.
    h.Say("Bob", ".handle Other");
    EXPECT_EQ(h.Replies(), test_support::Lines{"Bob, your handle is Bob"});
}

}  // namespace
}  // namespace infobot
