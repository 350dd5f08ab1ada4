/*
 * Checks that a journal brings back the changes made since the data files were last saved. The
 * tests change a BotState through its lists, the attached Journal collects the changes as pending,
 * and Commit appends them to the journal file in checksummed records. Restart stands for a program
 * starting after a crash: it loads the three files into a state and replays the journal over them.
 * Fingerprints tie the journal to the files, and a checkpoint marks which changes a newly saved
 * file already holds. Several tests alter the journal's bytes in between and check whether the
 * replay drops the end or refuses the whole.
 */
#include "bot/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/file_size_limit.h"
#include "support/harness.h"
#include "support/largest_allocation.h"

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
        // The files must be on disk before this, because the journal is created with the
        // fingerprints of what was loaded, and a later replay looks for files that match them.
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
        // The order is records, banned, quotes. LoadList adds to the list it gets, so a state
        // loaded twice would hold its bans and quotes twice; tests that compare states start from
        // a new one.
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
        // Load runs while the arguments are worked out, so the state holds the files' contents
        // before the replay puts the changes on top.
        return ReplayJournal(File(kJournalFile), Load(fresh), fresh);
    }

    static void ExpectSame(const BotState& a, const BotState& b) {
        EXPECT_EQ(a.lst.rows(), b.lst.rows());
        EXPECT_EQ(a.List1.entries(), b.List1.entries());
        EXPECT_EQ(a.List2.entries(), b.List2.entries());
    }

    fs::path dir_;
    // Must come before the journal, which is built on it and, being declared later, is also
    // destroyed first.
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
    // Removes "[Al] second", which sorts ahead of "[Bob] hi". The replay has to go in the same
    // order, or the index would hit another entry.
    state_.List2.RemoveAt(0);
    state_.List1.Clear();
    state_.List1.Add("back");
    ASSERT_TRUE(journal_.Commit());
    EXPECT_FALSE(journal_.has_pending());

    BotState fresh;
    const ReplayResult replay = Restart(fresh);
    ASSERT_TRUE(replay.status) << replay.status.error;
    // Five changes went out with the first commit and six with the second; adding spam twice
    // counts as two.
    EXPECT_EQ(replay.changes, 11u);
    EXPECT_FALSE(replay.torn);
    ExpectSame(fresh, state_);
}

TEST_F(JournalTest, ChangesTooManyForOneRecordGoOutAsSeveral) {
    // 70 changes of 1 MiB each: more than the 64 MiB one record may hold.
    const std::string mib(std::size_t{1} << 20, 'x');
    // All 70 write to the same cell, so the text ends in 69 after the restart if the records are
    // replayed in order and none is lost at the end.
    for (int i = 0; i < 70; ++i) state_.lst.SetCell(0, kURL, mib + std::to_string(i));
    ASSERT_TRUE(journal_.Commit());
    EXPECT_FALSE(journal_.has_pending());
    BotState fresh;
    const ReplayResult replay = Restart(fresh);
    ASSERT_TRUE(replay.status) << replay.status.error;
    EXPECT_EQ(replay.changes, 70u);
    EXPECT_EQ(fresh.lst[0][kURL], mib + "69");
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

    // A record starts with a four-byte length and a four-byte checksum: 2 more bytes end inside
    // the length, and 8 more leave a frame without its payload. The flipped byte sits in the
    // payload, so the length still fits and it is the checksum that fails.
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
        // The file grew before its new bytes got there: the space reads as zeros.
        {"zeros after", [](std::string b) { return b + std::string(64, '\0'); }},
    };
    for (const Case& c : cases) {
        WriteBytes(File(kJournalFile), c.damage(whole));
        BotState fresh;
        const ReplayResult replay = Restart(fresh);
        ASSERT_TRUE(replay.status) << c.name << ": " << replay.status.error;
        // Eight zero bytes look like a frame of length 0, and the CRC-32 of nothing is also 0, so
        // a test of the checksum alone would accept the added zeros as records.
        EXPECT_TRUE(replay.torn) << c.name;
        // The case name decides what is expected: names ending in "after" leave the second record
        // whole and add bytes behind it. A new or renamed case has to follow this.
        const bool kept = std::string_view(c.name).ends_with("after");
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
    // The replay result is handed over because its valid_size says where the whole records end.
    // New ones must start there, or the three stray bytes would be read as part of their length.
    ASSERT_TRUE(again.Reopen(File(kJournalFile), replay));
    fresh.lst.SetCell(0, kAIMs, "later,");
    ASSERT_TRUE(again.Commit());

    BotState third;
    replay = Restart(third);
    ASSERT_TRUE(replay.status);
    EXPECT_FALSE(replay.torn);
    ExpectSame(third, fresh);
}

TEST_F(JournalTest, ASavedFileTakesOnlyTheChangesItLacks) {
    // Makes the callback that a save runs with the fingerprint of the new content, before the new
    // file takes the old one's place. A crash after the replacement but before the checkpoint
    // would leave a file that the journal does not know.
    const auto checkpoint = [this](DataFileId id) {
        return [this, id](const Fingerprint& written) { return journal_.Checkpoint(id, written); };
    };
    // The checkpoint parts these two changes: Al is in the saved Records.txt and must not be added
    // again, while spam is in no file yet and has to come from the journal.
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
        // The checkpoint is written but the failed status stops the save, so the journal now knows
        // the fingerprint of a quotes file that was not put in place. The replay must go by the
        // file it finds.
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
    // The new content matches no fingerprint in the journal. Replaying anyway could apply changes
    // to the wrong entries, so the replay must refuse and name the file.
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

// The starts of the records of a journal, the magic line left out.
std::vector<std::size_t> RecordStarts(const std::string& bytes) {
    std::vector<std::size_t> starts;
    // 18 is the length of the first line, "infobot journal 3" and its line end, and 8 is the size
    // of a frame. The walk relies on the lengths it reads, so it is used on undamaged journals.
    for (std::size_t at = 18; at + 8 <= bytes.size();) {
        starts.push_back(at);
        std::uint32_t size = 0;
        // Reads the length from its highest byte down, since the file stores the lowest first: 05
        // 01 00 00 gives 261.
        for (std::size_t i = 4; i-- > 0;)
            size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        at += 8 + size;
    }
    return starts;
}

TEST_F(JournalTest, ADamagedRecordWithRecordsAfterItStopsTheReplayAndSaysWhere) {
    for (int i = 0; i < 40; ++i) {
        state_.lst.SetCell(0, kURL, "change " + std::to_string(i));
        ASSERT_TRUE(journal_.Commit());
    }
    const std::string whole = ReadBytes(File(kJournalFile));
    const std::vector<std::size_t> starts = RecordStarts(whole);
    ASSERT_EQ(starts.size(), 41u) << "the base and 40 changes";
    const std::size_t middle = starts[20];
    // The lengths here are small, so flipping 0x10 in the third byte adds 1 MiB, past the end of
    // the file, and 0x40 in the fourth adds 1 GiB, past the 64 MiB a record may hold. The records
    // behind must be found even though such a length cannot lead to them.
    struct Case {
        const char* name;
        std::size_t byte;
        char bit;
    } const cases[] = {
        {"a bit of the payload", middle + 20, 0x04},
        {"a bit of the checksum", middle + 5, 0x01},
        {"the length one more", middle, 0x01},
        {"the length past the end", middle + 2, 0x10},
        {"the length past the largest record", middle + 3, 0x40},
    };
    BotState loaded;
    Load(loaded);
    for (const Case& c : cases) {
        std::string damaged = whole;
        damaged[c.byte] ^= c.bit;
        WriteBytes(File(kJournalFile), damaged);
        BotState fresh;
        const ReplayResult replay = Restart(fresh);
        const std::string& error = replay.status.error;
        EXPECT_FALSE(replay.status) << c.name;
        EXPECT_NE(error.find("at byte " + std::to_string(middle) + ":"), std::string::npos)
            << c.name << ": " << error;
        // Whole records behind the damage show that it is not the torn end a crash leaves, which
        // would be dropped without an error.
        EXPECT_NE(error.find("20 whole records follow"), std::string::npos)
            << c.name << ": " << error;
        // A refused replay leaves the state as the files gave it: not even the 19 changes before
        // the damage are applied.
        ExpectSame(fresh, loaded);
    }
}

TEST_F(JournalTest, ARecordWrittenTwiceIsNotAppliedTwice) {
    state_.lst.Append(Row("Al", "Al,"));
    ASSERT_TRUE(journal_.Commit());
    state_.List1.Add("spam");
    ASSERT_TRUE(journal_.Commit());
    state_.lst.SetCell(0, kURL, "last");
    ASSERT_TRUE(journal_.Commit());
    const std::string whole = ReadBytes(File(kJournalFile));
    const std::vector<std::size_t> starts = RecordStarts(whole);
    ASSERT_EQ(starts.size(), 4u);
    // Records 1 and 2 (the row and the ban) once more, checksums and all.
    const std::string block = whole.substr(starts[1], starts[3] - starts[1]);
    // The copied records have right checksums, so it is their numbers, already seen, that give
    // them away. Even at the very end they are refused, not dropped as a torn record.
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t at;  // where the journal goes wrong
    } const cases[] = {
        {"a block copied in the middle",
         whole.substr(0, starts[3]) + block + whole.substr(starts[3]), starts[3]},
        {"a block copied at the end", whole + block, whole.size()},
    };
    BotState loaded;
    Load(loaded);
    for (const Case& c : cases) {
        WriteBytes(File(kJournalFile), c.bytes);
        BotState fresh;
        const ReplayResult replay = Restart(fresh);
        EXPECT_FALSE(replay.status) << c.name;
        EXPECT_NE(replay.status.error.find("at byte " + std::to_string(c.at) + ":"),
                  std::string::npos)
            << c.name << ": " << replay.status.error;
        ExpectSame(fresh, loaded);
    }
}

TEST_F(JournalTest, ALengthIsCheckedBeforeAnythingIsAllocated) {
    state_.lst.SetCell(0, kURL, "kept");
    ASSERT_TRUE(journal_.Commit());
    const std::string whole = ReadBytes(File(kJournalFile));
    // Each length is more than the 1000 bytes that follow the frame. 1 << 24 is 16 MiB, within
    // what a record may hold, so the length has to be checked against the rest of the file as well
    // as against the largest record.
    for (const std::uint32_t length : {0xFFFFFFFFu, 1u << 30, 1u << 24, 5000u}) {
        std::string last;
        for (int i = 0; i < 4; ++i) last.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
        WriteBytes(File(kJournalFile), whole + last + std::string(4 + 1000, 'x'));
        BotState fresh;
        // Has to exist before the restart it watches. Staying under 1 MiB shows that no buffer was
        // made to the claimed size for the three large lengths.
        const test_support::LargestAllocation largest;
        const ReplayResult replay = Restart(fresh);
        EXPECT_LT(largest.bytes(), 1u << 20) << length;
        ASSERT_TRUE(replay.status) << length << ": " << replay.status.error;
        EXPECT_TRUE(replay.torn) << length;
        EXPECT_EQ(replay.valid_size, whole.size()) << length;
        EXPECT_EQ(fresh.lst[0][kURL], "kept") << length;
    }
}

TEST_F(JournalTest, AFullDiskKeepsTheJournalReadableAndTheChangesPending) {
    state_.lst.SetCell(0, kURL, "fits");
    ASSERT_TRUE(journal_.Commit());
    const std::string before = ReadBytes(File(kJournalFile));
    state_.lst.SetCell(0, kMSG1, std::string(4000, 'm'));
    {
        // 100 more bytes fit and the change needs over 4000, so its record cannot be written
        // whole.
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
    // This is CRC-32 in its reflected form, starting from all ones and inverted at the end. With
    // any other checksum the replay would not accept the journals built here by hand.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : payload) {
        // Where char is signed, a byte above 0x7F would be sign-extended without the cast and
        // disturb the upper 24 bits.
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
    // The known 64-bit FNV-1a value of the single byte a, with a file size of 1.
    EXPECT_EQ(one.fingerprint, (Fingerprint{true, 1, 0xaf63dc4c8601ec8cULL}));
    const FileStatus missing = LegacyFingerprint(path);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing.fingerprint.present);
}

// The journal of bytes as an older version wrote it: its records not numbered, and in version
// 1 the base record replaced by legacy_base.
std::string AsVersion(int version, const std::string& bytes, const std::string& legacy_base) {
    std::string out = "infobot journal " + std::to_string(version) + "\n";
    const std::vector<std::size_t> starts = RecordStarts(bytes);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
        // Skips 16 bytes: 8 of the frame and 8 of the record number that older versions lack. The
        // payload gets shorter, so it needs a new length and checksum.
        const std::string payload = bytes.substr(starts[i] + 16, end - starts[i] - 16);
        out += Framed(version == 1 && i == 0 ? legacy_base : payload);
    }
    return out;
}

// Journals left by older versions: version 1 names the files by their legacy fingerprints,
// neither numbers its records. They are replayed, and go on in their own format.
TEST_F(JournalTest, JournalsOfEarlierVersionsAreReplayedAndGoOn) {
    // One leading byte, then for each file a presence byte and 8 bytes each of size and hash,
    // lowest byte first: 1 + 3 * 17 = 52 bytes. The files come in the order that Load uses, and
    // their fingerprints are taken while they are still as the fixture wrote them.
    std::string legacy_base(1, '\x01');
    for (const std::string_view name : {kRecordsFile, kBannedFile, kQuotesFile}) {
        const Fingerprint fp = LegacyFingerprint(File(name)).fingerprint;
        legacy_base.push_back(fp.present ? '\x01' : '\x00');
        for (const std::uint64_t v : {fp.size, fp.hash}) {
            for (int i = 0; i < 8; ++i)
                legacy_base.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
    const std::string records = ReadBytes(File(kRecordsFile));
    state_.lst.Append(Row("Al", "Al,"));
    state_.List1.Add("spam");
    ASSERT_TRUE(journal_.Commit());
    const std::string version3 = ReadBytes(File(kJournalFile));
    ASSERT_EQ(version3.substr(0, 18), "infobot journal 3\n");

    for (const int version : {1, 2}) {
        // The first round saves a longer Records.txt, so the second needs the old bytes back to
        // match the base of its journal.
        WriteBytes(File(kRecordsFile), records);
        WriteBytes(File(kJournalFile), AsVersion(version, version3, legacy_base));
        BotState fresh;
        ReplayResult replay = Restart(fresh);
        ASSERT_TRUE(replay.status) << version << ": " << replay.status.error;
        EXPECT_EQ(replay.changes, 2u) << version;
        ExpectSame(fresh, state_);

        // Taken up again, it gets a checkpoint when Records.txt is saved, and changes after.
        Journal again(fresh);
        ASSERT_TRUE(again.Reopen(File(kJournalFile), replay));
        fresh.lst.Append(Row("Cy", "Cy,"));
        ASSERT_TRUE(
            WriteMemberTable(fresh.lst.rows(), File(kRecordsFile), [&](const Fingerprint& written) {
                return again.Checkpoint(DataFileId::kRecords, written);
            }));
        fresh.List2.Add("[Cy] hi");
        ASSERT_TRUE(again.Commit());
        // The first line keeps the old version number, so the records added after Reopen have to
        // be in that version's form too.
        EXPECT_EQ(ReadBytes(File(kJournalFile)).substr(0, 18),
                  "infobot journal " + std::to_string(version) + "\n");
        BotState last;
        replay = Restart(last);
        ASSERT_TRUE(replay.status) << version << ": " << replay.status.error;
        ExpectSame(last, fresh);
        EXPECT_EQ(last.lst.size(), 3u) << version << ": no row twice";
    }
}

TEST_F(JournalTest, RemoveDeletesTheFileAndStopsRecording) {
    ASSERT_TRUE(journal_.Remove());
    EXPECT_FALSE(fs::exists(File(kJournalFile)));
    // With the journal removed, a change to the state must no longer be collected for writing.
    state_.lst.SetCell(0, kURL, "unrecorded");
    EXPECT_FALSE(journal_.has_pending());
}

}  // namespace
}  // namespace infobot
