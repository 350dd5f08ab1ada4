// The data files and the journal on the Windows file calls: first saves and saves over an
// old file, a folder name outside the ANSI code page, failed saves that leave the old file
// whole, and a journal that survives an abnormal end and a new start over an open one.

#include "bot/data_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "bot/bot_state.h"
#include "bot/file_io.h"
#include "bot/journal.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace infobot {
namespace {

namespace fs = std::filesystem;

MemberRow Row(const std::string& handle, const std::string& sns) {
    MemberRow row;
    row[kHandle] = handle;
    row[kSNs] = sns;
    row[kLocked] = "No";
    return row;
}

std::string Bytes(const fs::path& path) {
    file_io::File file;
    std::string bytes;
    if (file_io::File::OpenForReading(path, file) != 0) return bytes;
    char buffer[4096];
    for (std::size_t got = 0; file.Read(buffer, sizeof buffer, got) == 0 && got > 0;) {
        bytes.append(buffer, got);
    }
    return bytes;
}

void Append(const fs::path& path, std::string_view bytes) {
    file_io::File file;
    std::uint64_t size = 0;
    ASSERT_EQ(file_io::File::OpenForWriting(path, file), 0);
    ASSERT_EQ(file.Size(size), 0);
    ASSERT_EQ(file.Truncate(size), 0);
    ASSERT_EQ(file.WriteAll(bytes), 0);
}

// A private folder whose name holds letters no ANSI code page has all of.
class Win32DataFiles : public ::testing::Test {
protected:
    Win32DataFiles() {
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() /
               fs::path(u8"infobot-data-ö中-" +
                        std::u8string(1, static_cast<char8_t>(u8'0' + counter++ % 10)));
        dir_ += std::to_wstring(GetCurrentProcessId());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Win32DataFiles() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path File(std::string_view name) const { return dir_ / name; }
    // Names of the files in the folder, so a leftover temporary file shows.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(file_io::PathText(entry.path().filename()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(Win32DataFiles, FirstSaveAndSaveOverTheOldFileLoadBack) {
    MemberTable table = {Row("Bob", "Bob,"), Row("Zoë", "Zoe,zoe2,")};
    ASSERT_TRUE(WriteMemberTable(table, File(kRecordsFile)));  // no old file: moved in
    EXPECT_EQ(Bytes(File(kRecordsFile)).substr(0, 7), "\"Bob\"\r\n");
    table[0][kURL] = "http://x";
    const FileStatus second = WriteMemberTable(table, File(kRecordsFile));  // replaces
    ASSERT_TRUE(second) << second.error;
    MemberTable loaded;
    const FileStatus load = LoadMemberTable(loaded, File(kRecordsFile));
    ASSERT_TRUE(load) << load.error;
    EXPECT_EQ(loaded, table);
    EXPECT_EQ(load.fingerprint, second.fingerprint);

    SortedList quotes;
    quotes.Add(" a, quote");
    ASSERT_TRUE(SaveList(File(kQuotesFile), quotes));
    ASSERT_TRUE(SaveList(File(kQuotesFile), quotes));
    SortedList back;
    ASSERT_TRUE(LoadList(File(kQuotesFile), back));
    EXPECT_EQ(back.entries(), quotes.entries());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Records.txt", "quotes.txt"}));

    bool present = false;
    EXPECT_TRUE(ProbeDataFile(File(kBannedFile), present));
    EXPECT_FALSE(present);
    EXPECT_TRUE(ProbeDataFile(File(kQuotesFile), present));
    EXPECT_TRUE(present);
    EXPECT_TRUE(FileExists(File(kQuotesFile)));
    EXPECT_FALSE(ProbeDataFile(dir_, present));  // a folder is never read as a file
}

TEST_F(Win32DataFiles, AFailedSaveLeavesTheOldFileWholeAndSaysWhy) {
    MemberTable table = {Row("Bob", "Bob,")};
    ASSERT_TRUE(WriteMemberTable(table, File(kRecordsFile)));
    const std::string old = Bytes(File(kRecordsFile));

    // The step before the replacement refuses: the new file never takes the old one's place.
    table[0][kURL] = "new";
    const FileStatus refused = WriteMemberTable(table, File(kRecordsFile), [](const Fingerprint&) {
        return FileStatus{"refused", {}};
    });
    EXPECT_FALSE(refused);
    EXPECT_EQ(Bytes(File(kRecordsFile)), old);

    // Another program holds the file open without letting it be deleted: no replacement.
    const HANDLE held = CreateFileW(File(kRecordsFile).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const FileStatus blocked = SaveMemberTable(table, File(kRecordsFile));
    CloseHandle(held);
    EXPECT_FALSE(blocked);
    EXPECT_NE(blocked.error.find("cannot save"), std::string::npos) << blocked.error;
    // The message names the file in UTF-8, whatever the code page.
    EXPECT_NE(blocked.error.find("infobot-data-\xC3\xB6\xE4\xB8\xAD"), std::string::npos)
        << blocked.error;
    EXPECT_EQ(table.size(), 1u);  // the rows stay in memory
    EXPECT_EQ(Bytes(File(kRecordsFile)), old);
    // (Wine's ReplaceFileW may leave a scratch file of its own; ours is gone.)
    EXPECT_FALSE(fs::exists(File("Records.txt.tmp")));

    // A folder where the temporary file would go: the save fails before touching anything.
    fs::create_directory(File("banned.txt.tmp"));
    SortedList banned;
    banned.Add("troll");
    EXPECT_FALSE(SaveList(File(kBannedFile), banned));
    EXPECT_FALSE(fs::exists(File(kBannedFile)));
}

TEST_F(Win32DataFiles, TheJournalBringsBackChangesAfterAnAbnormalEnd) {
    MemberTable rows = {Row("Bob", "Bob,")};
    const FileStatus saved = WriteMemberTable(rows, File(kRecordsFile));
    ASSERT_TRUE(saved);
    const Fingerprints base = {saved.fingerprint, Fingerprint{}, Fingerprint{}};
    BotState state;
    state.lst.Assign(std::move(rows));
    {
        Journal journal(state);
        ASSERT_TRUE(journal.Create(File(kJournalFile), base));
        state.lst.SetCell(0, kURL, "first");
        ASSERT_TRUE(journal.Commit());
        // A new journal over the one open: Windows renames nothing over an open file.
        const FileStatus again = journal.Create(File(kJournalFile), base);
        ASSERT_TRUE(again) << again.error;
        state.lst.Append(Row("Al", "Al,"));
        state.List1.Add("troll");
        ASSERT_TRUE(journal.Commit());
        // The process ends here without saving.
    }
    BotState fresh;
    MemberTable loaded;
    const Fingerprint records = LoadMemberTable(loaded, File(kRecordsFile)).fingerprint;
    fresh.lst.Assign(std::move(loaded));
    const ReplayResult replay =
        ReplayJournal(File(kJournalFile), {records, Fingerprint{}, Fingerprint{}}, fresh);
    ASSERT_TRUE(replay.status) << replay.status.error;
    EXPECT_EQ(replay.changes, 2u);  // the first change was in the journal replaced
    ASSERT_EQ(fresh.lst.size(), 2u);
    EXPECT_EQ(fresh.lst[1][kHandle], "Al");
    EXPECT_EQ(fresh.List1.entries(), std::vector<std::string>{"troll"});

    // A torn tail is cut off when the journal goes on.
    Append(File(kJournalFile), std::string_view("\x05\x00\x00", 3));
    BotState again;
    const ReplayResult torn =
        ReplayJournal(File(kJournalFile), {records, Fingerprint{}, Fingerprint{}}, again);
    ASSERT_TRUE(torn.status);
    EXPECT_TRUE(torn.torn);
    Journal journal(again);
    ASSERT_TRUE(journal.Reopen(File(kJournalFile), torn));
    EXPECT_EQ(fs::file_size(File(kJournalFile)), torn.valid_size);
    again.List2.Add("[Al] hi");
    ASSERT_TRUE(journal.Commit());
    ASSERT_TRUE(journal.Remove());
    EXPECT_FALSE(fs::exists(File(kJournalFile)));
}

TEST_F(Win32DataFiles, OneLockHolderAtATimeAndTheOthersAreToldWho) {
    const fs::path path = File("infobot.lock");
    file_io::FileLock first;
    long holder = -1;
    ASSERT_EQ(file_io::FileLock::Take(path, first, holder), 0);
    EXPECT_TRUE(first.held());
    file_io::FileLock second;
    EXPECT_EQ(file_io::FileLock::Take(path, second, holder), EWOULDBLOCK);
    EXPECT_EQ(holder, static_cast<long>(GetCurrentProcessId()));
    EXPECT_FALSE(second.held());
    first = file_io::FileLock();
    EXPECT_EQ(file_io::FileLock::Take(path, second, holder), 0);
}

}  // namespace
}  // namespace infobot
