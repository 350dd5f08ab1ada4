#include "bot/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "support/file_size_limit.h"
#include "support/harness.h"

namespace infobot {
namespace {

namespace fs = std::filesystem;
using test_support::ReadBytes;
using test_support::WriteBytes;

MemberRow Row(const std::string& handle, const std::string& sns) {
    MemberRow row;
    row[kHandle] = handle;
    row[kSNs] = sns;
    row[kLocked] = "No";
    return row;
}

// A data folder holding a member, a ban and a quote, a state loaded from it and a journal
// begun on it.
class JournalTest : public ::testing::Test {
protected:
    JournalTest() {
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() /
               ("infobot-journal-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        MemberTable rows = {Row("Bob", "Bob,")};
        SortedList banned;
        banned.Add("troll");
        SortedList quotes;
        quotes.Add("[Bob] hi");
        EXPECT_TRUE(WriteMemberTable(rows, File(kRecordsFile)));
        EXPECT_TRUE(SaveList(File(kBannedFile), banned));
        EXPECT_TRUE(SaveList(File(kQuotesFile), quotes));
        base_ = Load(state_);
        EXPECT_TRUE(journal_.Create(File(kJournalFile), base_));
    }
    ~JournalTest() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path File(std::string_view name) const { return dir_ / name; }

    // Loads the three files into state; returns what they held.
    Fingerprints Load(BotState& state) const {
        Fingerprints prints;
        MemberTable rows;
        prints[0] = LoadMemberTable(rows, File(kRecordsFile)).fingerprint;
        state.lst.Assign(std::move(rows));
        prints[1] = LoadList(File(kBannedFile), state.List1).fingerprint;
        prints[2] = LoadList(File(kQuotesFile), state.List2).fingerprint;
        return prints;
    }

    // Starts afresh from the files, as after a crash, and replays the journal.
    ReplayResult Restart(BotState& fresh) const {
        return ReplayJournal(File(kJournalFile), Load(fresh), fresh);
    }

    static void ExpectSame(const BotState& a, const BotState& b) {
        EXPECT_EQ(a.lst.rows(), b.lst.rows());
        EXPECT_EQ(a.List1.entries(), b.List1.entries());
        EXPECT_EQ(a.List2.entries(), b.List2.entries());
    }

    fs::path dir_;
    BotState state_;
    Journal journal_{state_};
    Fingerprints base_;
};

TEST_F(JournalTest, EveryKindOfChangeComesBackAfterACrash) {
    state_.lst.Append(Row("Al", "Al,"));
    state_.lst.SetCell(0, kURL, "say \"hi\"\r\nnow");
    state_.List1.Add("spam");
    state_.List1.Add("spam");
    state_.List1.RemoveDuplicates();
    ASSERT_TRUE(journal_.Commit());
    state_.lst.Append(Row("Cy", "Cy,"));
    state_.lst.Erase(0);
    state_.List2.Add("[Al] second");
    state_.List2.RemoveAt(0);
    state_.List1.Clear();
    state_.List1.Add("back");
    ASSERT_TRUE(journal_.Commit());
    EXPECT_FALSE(journal_.has_pending());

    BotState fresh;
    const ReplayResult replay = Restart(fresh);
    ASSERT_TRUE(replay.status) << replay.status.error;
    EXPECT_EQ(replay.changes, 11u);
    EXPECT_FALSE(replay.torn);
    ExpectSame(fresh, state_);
}

TEST_F(JournalTest, ChangesNotCommittedAreNotThere) {
    state_.lst.SetCell(0, kURL, "committed");
    ASSERT_TRUE(journal_.Commit());
    state_.lst.SetCell(0, kURL, "pending");
    BotState fresh;
    ASSERT_TRUE(Restart(fresh).status);
    EXPECT_EQ(fresh.lst[0][kURL], "committed");
}

TEST_F(JournalTest, ATornLastRecordIsLeftOutWhole) {
    state_.lst.SetCell(0, kURL, "first");
    ASSERT_TRUE(journal_.Commit());
    const std::string after_first = ReadBytes(File(kJournalFile));
    // One record of several changes: none of them may come back alone.
    state_.lst.Append(Row("Al", "Al,"));
    state_.List1.Add("spam");
    state_.lst.SetCell(0, kURL, "second");
    ASSERT_TRUE(journal_.Commit());
    const std::string whole = ReadBytes(File(kJournalFile));
    const std::size_t record = whole.size() - after_first.size();

    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
    } const cases[] = {
        {"cut inside the length",
         [&](std::string b) { return b.substr(0, after_first.size() + 2); }},
        {"cut after the frame", [&](std::string b) { return b.substr(0, after_first.size() + 8); }},
        {"cut one byte short", [](std::string b) { return b.substr(0, b.size() - 1); }},
        {"cut halfway", [&](std::string b) { return b.substr(0, b.size() - record / 2); }},
        {"a byte flipped",
         [](std::string b) {
             b[b.size() - 3] ^= 0x20;
             return b;
         }},
        {"garbage after", [](std::string b) { return b + std::string(5, '\xff'); }},
    };
    for (const Case& c : cases) {
        WriteBytes(File(kJournalFile), c.damage(whole));
        BotState fresh;
        const ReplayResult replay = Restart(fresh);
        ASSERT_TRUE(replay.status) << c.name << ": " << replay.status.error;
        EXPECT_TRUE(replay.torn) << c.name;
        const bool kept = std::string_view(c.name) == "garbage after";
        EXPECT_EQ(replay.valid_size, kept ? whole.size() : after_first.size()) << c.name;
        EXPECT_EQ(fresh.lst.size(), kept ? 2u : 1u) << c.name;
        EXPECT_EQ(fresh.lst[0][kURL], kept ? "second" : "first") << c.name;
        EXPECT_EQ(fresh.List1.size(), kept ? 2u : 1u) << c.name;
    }
}

TEST_F(JournalTest, GoingOnAfterATornRecordCutsItOff) {
    state_.lst.SetCell(0, kURL, "first");
    ASSERT_TRUE(journal_.Commit());
    std::string bytes = ReadBytes(File(kJournalFile));
    WriteBytes(File(kJournalFile), bytes + "\x10\x00\x00");  // a frame begun, then the crash

    BotState fresh;
    ReplayResult replay = Restart(fresh);
    ASSERT_TRUE(replay.status);
    Journal again(fresh);
    ASSERT_TRUE(again.Reopen(File(kJournalFile), replay.valid_size));
    fresh.lst.SetCell(0, kAIMs, "later,");
    ASSERT_TRUE(again.Commit());

    BotState third;
    replay = Restart(third);
    ASSERT_TRUE(replay.status);
    EXPECT_FALSE(replay.torn);
    ExpectSame(third, fresh);
}

TEST_F(JournalTest, ASavedFileTakesOnlyTheChangesItLacks) {
    const auto checkpoint = [this](DataFileId id) {
        return [this, id](const Fingerprint& written) { return journal_.Checkpoint(id, written); };
    };
    state_.lst.Append(Row("Al", "Al,"));
    state_.List1.Add("spam");
    // Records.txt is saved; banned.txt is not (a full disk, say).
    ASSERT_TRUE(
        WriteMemberTable(state_.lst.rows(), File(kRecordsFile), checkpoint(DataFileId::kRecords)));
    state_.lst.Append(Row("Cy", "Cy,"));
    state_.List1.Add("flood");
    ASSERT_TRUE(journal_.Commit());
    // A save that stops after its checkpoint (the rename failed, or the power went) leaves
    // the old file, which still lacks those changes.
    ASSERT_FALSE(SaveList(File(kQuotesFile), state_.List2, [&](const Fingerprint& written) {
        EXPECT_TRUE(journal_.Checkpoint(DataFileId::kQuotes, written));
        return FileStatus{"the power went", {}};
    }));
    state_.List2.Add("[Cy] late");
    ASSERT_TRUE(journal_.Commit());

    BotState fresh;
    const ReplayResult replay = Restart(fresh);
    ASSERT_TRUE(replay.status) << replay.status.error;
    ExpectSame(fresh, state_);
    EXPECT_EQ(fresh.lst.size(), 3u) << "no row twice";
}

TEST_F(JournalTest, AJournalThatFitsNoFileIsRefused) {
    state_.List1.Add("spam");
    ASSERT_TRUE(journal_.Commit());
    WriteBytes(File(kBannedFile), "edited by hand\r\n");
    BotState fresh;
    ReplayResult replay = Restart(fresh);
    EXPECT_FALSE(replay.status);
    EXPECT_NE(replay.status.error.find("banned.txt"), std::string::npos) << replay.status.error;

    WriteBytes(File(kJournalFile), "not a journal at all");
    replay = Restart(fresh);
    EXPECT_FALSE(replay.status);
    EXPECT_NE(replay.status.error.find("not a journal"), std::string::npos);
}

TEST_F(JournalTest, AFullDiskKeepsTheJournalReadableAndTheChangesPending) {
    state_.lst.SetCell(0, kURL, "fits");
    ASSERT_TRUE(journal_.Commit());
    const std::string before = ReadBytes(File(kJournalFile));
    state_.lst.SetCell(0, kMSG1, std::string(4000, 'm'));
    {
        const test_support::FileSizeLimit limit(before.size() + 100);
        EXPECT_FALSE(journal_.Commit());
    }
    EXPECT_TRUE(journal_.has_pending());
    EXPECT_EQ(ReadBytes(File(kJournalFile)), before) << "a part written is cut off again";
    BotState meanwhile;
    ASSERT_TRUE(Restart(meanwhile).status);
    EXPECT_EQ(meanwhile.lst[0][kURL], "fits");

    ASSERT_TRUE(journal_.Commit()) << "room again: the change goes out";
    BotState fresh;
    ASSERT_TRUE(Restart(fresh).status);
    ExpectSame(fresh, state_);
}

// The frame of a journal record: the payload's length and CRC-32, then the payload.
std::string Framed(const std::string& payload) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : payload) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    std::string out;
    for (const std::uint32_t v : {static_cast<std::uint32_t>(payload.size()), crc}) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    return out + payload;
}

TEST(LegacyFingerprintTest, IsFnv1aOfTheBytes) {
    const fs::path path =
        fs::temp_directory_path() / ("infobot-legacy-print-" + std::to_string(::getpid()) + ".txt");
    WriteBytes(path, "a");
    const FileStatus one = LegacyFingerprint(path);
    fs::remove(path);
    ASSERT_TRUE(one);
    EXPECT_EQ(one.fingerprint, (Fingerprint{true, 1, 0xaf63dc4c8601ec8cULL}));
    const FileStatus missing = LegacyFingerprint(path);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing.fingerprint.present);
}

// A journal written before the fingerprints changed hash: its base names the files by their
// legacy fingerprints. It is replayed, and goes on with records of the new kind.
TEST_F(JournalTest, AJournalOfTheFirstVersionIsReplayedAndGoesOn) {
    // Rebuild the journal as version 1 wrote it: the old magic and a base of legacy prints.
    std::string base(1, '\x01');
    for (const std::string_view name : {kRecordsFile, kBannedFile, kQuotesFile}) {
        const Fingerprint fp = LegacyFingerprint(File(name)).fingerprint;
        base.push_back(fp.present ? '\x01' : '\x00');
        for (const std::uint64_t v : {fp.size, fp.hash}) {
            for (int i = 0; i < 8; ++i) base.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
    state_.lst.Append(Row("Al", "Al,"));
    state_.List1.Add("spam");
    ASSERT_TRUE(journal_.Commit());
    const std::string version2 = ReadBytes(File(kJournalFile));
    const std::size_t magic = 18, base2 = 8 + 1 + 3 * 17;
    ASSERT_EQ(version2.substr(0, magic), "infobot journal 2\n");
    WriteBytes(File(kJournalFile),
               "infobot journal 1\n" + Framed(base) + version2.substr(magic + base2));

    BotState fresh;
    ReplayResult replay = Restart(fresh);
    ASSERT_TRUE(replay.status) << replay.status.error;
    EXPECT_EQ(replay.changes, 2u);
    ExpectSame(fresh, state_);

    // Taken up again, it gets a checkpoint of the new kind when Records.txt is saved.
    Journal again(fresh);
    ASSERT_TRUE(again.Reopen(File(kJournalFile), replay.valid_size));
    fresh.lst.Append(Row("Cy", "Cy,"));
    ASSERT_TRUE(
        WriteMemberTable(fresh.lst.rows(), File(kRecordsFile), [&](const Fingerprint& written) {
            return again.Checkpoint(DataFileId::kRecords, written);
        }));
    fresh.List2.Add("[Cy] hi");
    ASSERT_TRUE(again.Commit());
    BotState last;
    replay = Restart(last);
    ASSERT_TRUE(replay.status) << replay.status.error;
    ExpectSame(last, fresh);
    EXPECT_EQ(last.lst.size(), 3u) << "no row twice";
}

TEST_F(JournalTest, RemoveDeletesTheFileAndStopsRecording) {
    ASSERT_TRUE(journal_.Remove());
    EXPECT_FALSE(fs::exists(File(kJournalFile)));
    state_.lst.SetCell(0, kURL, "unrecorded");
    EXPECT_FALSE(journal_.has_pending());
}

}  // namespace
}  // namespace infobot
