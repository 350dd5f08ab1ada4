#pragma once

// The journal: every change to the member table and the two lists, appended to a file in
// the data folder and flushed to disk before the bot acknowledges it, so that an abnormal
// end (a crash, kill -9, a power cut) loses nothing the room was told.
//
// The file starts with a magic line and holds records, each its payload's length, a CRC-32 of
// the payload and the payload. A payload begins with the record's number, counting from 1,
// so that a record read twice (a block of the file written again) or a record lost shows.
// The first record names what the three data files held when the journal began; a change
// record holds the changes of one commit (one chat line, or one edit in the window); a
// checkpoint record says that a data file was saved holding what it names. At start-up the
// changes that a file does not hold yet (those after the last point whose fingerprint
// matches the file as it is) are replayed onto it.
//
// Only the record the crash cut short may be left out: one that is not whole (its length out
// of range or past the end, or its checksum wrong) with no whole record anywhere after it.
// Any other damage, a record out of sequence or one that does not read, stops the replay
// with nothing applied, naming where it is and how many whole records follow. No length is
// taken beyond the largest record the writer makes (kMaxRecord) or the bytes there are.
//
// Version 3 numbers the records. Version 2 did not; version 1 also fingerprinted files with
// FNV-1a, byte by byte, which cost more than reading the files, where version 2 on use
// XXH3. Journals of both are still replayed after an upgrade, and go on in their own format.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bot/bot_state.h"
#include "bot/data_files.h"
#include "bot/file_io.h"
#include "bot/state_observer.h"

namespace infobot {

inline constexpr std::string_view kJournalFile = "infobot.journal";

// The three data files, as the journal names them.
enum class DataFileId : std::uint8_t { kRecords = 0, kBanned = 1, kQuotes = 2 };
inline constexpr std::size_t kDataFileCount = 3;
using Fingerprints = std::array<Fingerprint, kDataFileCount>;

// What replaying a journal found.
struct ReplayResult {
    // Fails when the file is not a journal, cannot be read, is damaged anywhere but its torn
    // tail, or fits none of the data files' saved states (a file was changed by other
    // hands): then nothing may be guessed, and nothing is applied.
    FileStatus status;
    std::size_t changes = 0;        // changes applied
    std::uint64_t valid_size = 0;   // bytes up to the end of the last whole record
    bool torn = false;              // bytes after valid_size were left out
    bool numbered = true;           // the journal numbers its records (version 3 on)
    std::uint64_t next_number = 1;  // the number due after the last whole record
};

class Journal final : public StateObserver {
public:
    explicit Journal(BotState& state) : state_(state) {}
    ~Journal() override;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Starts a new journal at path for data files that hold base, and records the state's
    // changes from now on. Any journal at path is replaced only once the new one is on disk;
    // on failure the old one stays in use.
    FileStatus Create(const std::filesystem::path& path, const Fingerprints& base);
    // Goes on with the journal at path that replay read, after its last whole record (a torn
    // tail is cut off), recording the state's changes from now on.
    FileStatus Reopen(const std::filesystem::path& path, const ReplayResult& replay);
    // Writes the changes recorded since the last commit as one record and flushes it to disk.
    // Nothing to do without changes. On failure the changes wait for the next commit.
    FileStatus Commit();
    // Commits, then notes that data file file now holds written (before it replaces the old
    // file, so that a crash in between leaves the old file and the journal in step).
    FileStatus Checkpoint(DataFileId file, const Fingerprint& written);
    // Stops recording and deletes the journal file.
    FileStatus Remove();

    bool open() const { return file_.is_open(); }
    bool has_pending() const { return !pending_.empty(); }
    const std::filesystem::path& path() const { return path_; }

    // StateObserver
    void CellChanged(std::size_t row, Column column, const std::string& before) override;
    void RowAppended(std::size_t row) override;
    void RowErased(std::size_t row, const MemberRow& erased) override;
    void EntryAdded(ListId list, std::size_t position) override;
    void EntryRemoved(ListId list, std::size_t position, const std::string& erased) override;
    void ListCleared(ListId list) override;
    void DuplicatesRemoved(ListId list) override;

private:
    // Appends one record and flushes it; on failure the file is cut back to its old size.
    FileStatus AppendRecord(std::string_view payload);
    // Stops recording and closes the file.
    void Close();
    // Records from now on into file, open at path after its first size bytes.
    void Attach(file_io::File file, const std::filesystem::path& path, std::uint64_t size);
    const SortedList& List(ListId list) const;
    // Starts the encoding of one change in pending_.
    void BeginChange(std::uint8_t op);
    void ClearPending();

    BotState& state_;
    std::filesystem::path path_;
    file_io::File file_;
    std::uint64_t size_ = 0;
    std::string pending_;  // the changes since the last commit, encoded
    // Where each change begins in pending_: a commit too large for one record is cut there.
    std::vector<std::size_t> change_starts_;
    bool numbered_ = true;  // the file numbers its records
    std::uint64_t next_number_ = 1;
};

// Applies to state the changes of the journal at path that the data files, holding current
// as they are now, lack.
ReplayResult ReplayJournal(const std::filesystem::path& path, const Fingerprints& current,
                           BotState& state);
// As ReplayJournal, for the bytes of the journal at path read already (path names it in
// messages, and its folder holds the data files).
ReplayResult ReplayJournalBytes(std::string_view bytes, const std::filesystem::path& path,
                                const Fingerprints& current, BotState& state);

}  // namespace infobot
