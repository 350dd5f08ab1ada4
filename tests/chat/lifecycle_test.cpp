/*
 * Checks what the bot keeps across start, save and stop, by comparing its state in memory with the
 * files in the data folder, the room's replies and the log. FillState builds a known state,
 * Snapshot copies it, and BlockDataFolder makes saving fail, so a test can tell lost or doubled
 * data from intact data. A harness starts itself unless told otherwise, so tests that plant files
 * or hooks first turn that off and start the bot by hand afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bot/data_files.h"
#include "support/harness.h"

namespace infobot::test_support {
namespace {

namespace fs = std::filesystem;

// The lists and rows of a state, as they were.
struct Snapshot {
    // The fields are values, not references, so what a save or stop does to the state afterwards
    // cannot change the copy.
    explicit Snapshot(const BotState& state)
        : lst(state.lst.rows()), List1(state.List1.entries()), List2(state.List2.entries()) {}
    MemberTable lst;
    std::vector<std::string> List1;
    std::vector<std::string> List2;
};

// Fills the state with two members, two banned names and a quote.
void FillState(Harness& h) {
    // AddMember returns the new row for editing, so one more cell is set in the same statement.
    // The brackets and double quotes in the message make the round trip through the quoted file a
    // real test.
    h.AddMember("Bob", "BobSmith,bob2,")[kMSG1] = "[Al] say \"hi\"";
    h.AddMember("Al", "al,")[kVoiced] = "by BobSmith";
    // Added out of order on purpose: the list sorts itself, and the saved file is expected to hold
    // carl before zed.
    h.state().List1.Add("zed");
    h.state().List1.Add("carl");
    h.state().List2.Add("a quote, with commas");
}

// Makes every write into the data folder fail: the folder becomes a regular file.
void BlockDataFolder(Harness& h) {
    // The folder has to go first, because a regular file cannot be written where a directory
    // stands. After that, no path below this name can be opened.
    fs::remove_all(h.data_dir());
    WriteBytes(h.data_dir(), "");
}

TEST(Lifecycle, FirstStartWithNoFiles) {
    Harness h(HarnessOptions{.start = false});
    h.bot().StartUp();
    h.Settle();
    EXPECT_EQ(h.Replies(), Lines{"[info bot] - Loaded"});
    EXPECT_TRUE(h.state().lst.empty());
    EXPECT_TRUE(h.state().List1.empty());
    EXPECT_TRUE(h.state().List2.empty());
    for (const std::string* counter :
         {&h.state().lblSNs, &h.state().lblAIMs, &h.state().lblVoiced, &h.state().lblOp}) {
        EXPECT_EQ(*counter, "0");
    }
    // Start-up writes no data file; only the journal is begun.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(h.data_dir())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"infobot.journal"});
    EXPECT_TRUE(h.log.empty());
}

TEST(Lifecycle, StartUpLoadsTheFilesAndCountsSNsOnceItsOwnWay) {
    Harness h(HarnessOptions{.start = false});
    std::string records = "\"Bob\"\r\n\"BobSmith,bob2,\"\r\n";
    // A row takes 14 lines, one per cell: handle and screen names above, then twelve empty quoted
    // cells for i = 2 to 13.
    for (int i = 2; i < 14; ++i) records += "\"\"\r\n";
    WriteBytes(h.data_dir() / "Records.txt", records);
    WriteBytes(h.data_dir() / "banned.txt", "zed\r\ncarl\r\n");
    WriteBytes(h.data_dir() / "quotes.txt", "a quote, with commas\r\n");
    // Read the counter as the room shows the bot's announcement.
    std::string when_loaded_shows;
    // The harness's own handler is kept and called from the new one, so replies are still
    // recorded. The hook must be in place before Start, which sends the announcement.
    auto record = h.client().on_line;
    h.client().on_line = [&](const std::string& sender, const std::string& text) {
        if (text == "[info bot] - Loaded") when_loaded_shows = h.state().lblSNs;
        record(sender, text);
    };
    h.Start();
    ASSERT_EQ(h.state().lst.size(), 1u);
    EXPECT_EQ(h.state().lst[0][kSNs], "BobSmith,bob2,");
    EXPECT_EQ(h.state().List1.entries(), (std::vector<std::string>{"carl", "zed"}));
    EXPECT_EQ(h.state().List2.entries(), std::vector<std::string>{"a quote, with commas"});
    // One row plus the two names in "BobSmith,bob2," gives 1 + 2 = 3; the later recount drops the
    // row's share and gives 2.
    EXPECT_EQ(when_loaded_shows, "3") << "one comma per row on top of one per screen name";
    // The announcement's echo is not handled, so it recounts nothing.
    EXPECT_EQ(h.state().lblSNs, "3");
    h.Say("Ann", "hello");
    EXPECT_EQ(h.state().lblSNs, "2") << "from the first chat line on, one per screen name";
}

TEST(Lifecycle, SaveWritesTheFilesAndKeepsTheRows) {
    Harness h;
    FillState(h);
    const MemberTable rows = h.state().lst.rows();
    h.bot().Save();
    h.Settle();
    EXPECT_EQ(h.state().lst, rows);
    EXPECT_TRUE(h.Replies().empty()) << "Save says nothing in the room";
    MemberTable saved;
    // The rows are read back into an empty table and compared as cells, while the two lists below
    // are compared byte for byte, line ends included.
    ASSERT_TRUE(LoadMemberTable(saved, h.data_dir() / "Records.txt").ok());
    EXPECT_EQ(saved, rows);
    EXPECT_EQ(ReadBytes(h.data_dir() / "banned.txt"), "carl\r\nzed\r\n");
    EXPECT_EQ(ReadBytes(h.data_dir() / "quotes.txt"), "a quote, with commas\r\n");
    EXPECT_TRUE(h.log.empty());
}

TEST(Lifecycle, AFailedSaveKeepsEverythingAndIsLogged) {
    Harness h;
    FillState(h);
    const Snapshot before(h.state());
    BlockDataFolder(h);
    h.bot().Save();
    EXPECT_EQ(h.state().lst, before.lst) << "no rows lost and none doubled";
    EXPECT_EQ(h.state().List1.entries(), before.List1);
    // One log line for each file, in writing order: a failure on the first does not keep the other
    // two from being tried.
    ASSERT_EQ(h.log.size(), 3u);
    EXPECT_NE(h.log[0].find("Records.txt"), std::string::npos) << h.log[0];
    EXPECT_NE(h.log[1].find("banned.txt"), std::string::npos) << h.log[1];
    EXPECT_NE(h.log[2].find("quotes.txt"), std::string::npos) << h.log[2];

    // Once the folder is back, the next save writes the same rows, once.
    fs::remove(h.data_dir());
    fs::create_directories(h.data_dir());
    h.bot().Save();
    EXPECT_EQ(h.state().lst, before.lst);
    // Still three lines, so the second save added no failure of its own.
    EXPECT_EQ(h.log.size(), 3u);
}

TEST(Lifecycle, ShutDownSavesAndAnnouncesAndTheNextStartGetsItAllBack) {
    Harness first;
    FillState(first);
    const Snapshot before(first.state());
    first.Stop();
    EXPECT_EQ(first.Replies(), Lines{"[info bot] - UnLoaded"});
    EXPECT_TRUE(first.log.empty());

    // Not started yet, because the files must be in its folder before start-up reads them.
    Harness second(HarnessOptions{.start = false});
    for (const char* name : {"Records.txt", "banned.txt", "quotes.txt"}) {
        // This overload throws when the source is absent, so the loop also proves that stopping
        // wrote all three files.
        fs::copy_file(first.data_dir() / name, second.data_dir() / name);
    }
    second.Start();
    EXPECT_EQ(second.state().lst, before.lst);
    EXPECT_EQ(second.state().List1.entries(), before.List1);
    EXPECT_EQ(second.state().List2.entries(), before.List2);
}

TEST(Lifecycle, AFailedShutDownStillAnnouncesAndKeepsTheRows) {
    Harness h;
    FillState(h);
    const MemberTable rows = h.state().lst.rows();
    BlockDataFolder(h);
    h.Stop();
    EXPECT_EQ(h.Replies(), Lines{"[info bot] - UnLoaded"});
    EXPECT_EQ(h.state().lst, rows);
    EXPECT_EQ(h.log.size(), 3u);
}

}  // namespace
}  // namespace infobot::test_support
