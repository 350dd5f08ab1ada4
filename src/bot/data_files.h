#pragma once

// The three data files: Records.txt (the member table, 14 quoted lines a member) and
// banned.txt and quotes.txt (one bare entry a line), with CR LF line ends. Files load as
// UTF-8 when they are valid UTF-8, else as Windows-1252, and are written in UTF-8.
//
// Records.txt: a double quote inside a cell is written doubled and a line break stays
// inside the quotes, so every cell reads back unchanged; other cells keep the plain
// "text" form. Reading is forgiving: blanks and blank lines before a value are skipped, a
// value outside quotes is the rest of its line, text after a closing quote is ignored up
// to the line end, and an unterminated quote runs to the end of the file. When the last
// record is incomplete its missing cells repeat the last value read.
//
// Lists: each line is one entry (CR LF, CR or LF ends a line). An entry holding a line
// break is written with each break as one blank, so it stays one entry.
//
// Saving streams the rows into a temporary file beside the target, flushes it to disk and
// puts it in place of the target in one step, so a failed or interrupted save leaves the last good
// file whole. A symlinked file is written through the link to its target, and the new file keeps
// the old one's mode and owner (the owner when the system lets us).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bot/member_table.h"
#include "bot/sorted_list.h"

namespace infobot {

inline constexpr std::string_view kRecordsFile = "Records.txt";
inline constexpr std::string_view kBannedFile = "banned.txt";
inline constexpr std::string_view kQuotesFile = "quotes.txt";

// What a data file held when it was read or written: whether it was there, its length and
// a hash of its bytes. The journal uses it to tell which of its changes a file already holds.
struct Fingerprint {
    bool present = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;

    bool operator==(const Fingerprint&) const = default;
};

// The outcome of loading or saving a file: empty error on success, else why it failed,
// in a form for the operator's log; and the fingerprint of what was read or written.
struct FileStatus {
    std::string error;
    Fingerprint fingerprint;

    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
};

// Runs after the new file is whole on disk and before it replaces the old one; a failure
// abandons the save and leaves the old file in place.
using BeforeReplace = std::function<FileStatus(const Fingerprint& written)>;

// Returns whether path names an ordinary file (hidden files, starting with a dot, and
// folders are not found).
bool FileExists(const std::filesystem::path& path);

// Tells whether a data file is there to be read: sets present and returns success when it is
// a regular file (through symlinks) or is missing; anything else (a folder, a file the
// system will not let us look at) is an error, so that it is never overwritten unread.
FileStatus ProbeDataFile(const std::filesystem::path& path, bool& present);

// The fingerprint that journals before version 2 gave the file at path (they hashed with
// FNV-1a), for replaying such a journal; absent for a missing file.
FileStatus LegacyFingerprint(const std::filesystem::path& path);

// Appends one row per record of the file at path to table; the table is not cleared.
FileStatus LoadMemberTable(MemberTable& table, const std::filesystem::path& path);

// Writes every row of table to path as one record, then empties the table. When the write
// fails the file and the table are left as they were.
FileStatus SaveMemberTable(MemberTable& table, const std::filesystem::path& path);

// Writes every row of table to path as one record, streamed, leaving the table as it is.
FileStatus WriteMemberTable(const MemberTable& table, const std::filesystem::path& path,
                            const BeforeReplace& before_replace = {});

// Adds every line of the file at path to list as one entry.
FileStatus LoadList(const std::filesystem::path& path, SortedList& list);

// Writes every entry of list, first to last, to path as one line.
FileStatus SaveList(const std::filesystem::path& path, const SortedList& list,
                    const BeforeReplace& before_replace = {});

// Returns the text of Records.txt for table.
std::string FormatMemberTable(const MemberTable& table);

// Reads the decoded text of Records.txt into rows appended to table.
void ParseMemberTable(std::string_view text, MemberTable& table);

// Parses Records.txt from its bytes as they are read, a piece at a time, without holding the
// whole text: the rows appended to the table are those ParseMemberTable gives for the text
// (less a leading byte order mark).
// When the bytes turn out not to be UTF-8 it gives up and takes back the rows it appended;
// the file must then be read whole and decoded as Windows-1252.
class RecordStream {
public:
    explicit RecordStream(MemberTable& table);
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    // Whether the bytes so far are UTF-8.
    bool utf8() const { return utf8_; }

    // The file's size, when known beforehand (not needed).
    static void Expect(std::uint64_t /*size*/) {}
    // How many bytes the next read should ask for: never fewer than are waiting for the end
    // of their record, so that a record longer than a read is parsed again only a few times.
    std::size_t NextRead() const;
    // Takes the next piece of the file; false once the bytes are known not to be UTF-8.
    bool Take(std::string_view piece);
    // The file has ended; false when its bytes are not UTF-8.
    bool Finish();

private:
    bool NotUtf8();
    // The length of text without a last character whose bytes have not all come yet.
    static std::size_t WholeCharacters(std::string_view text);

    MemberTable& table_;
    std::size_t first_row_;    // the table's size before the first row of this file
    std::string pending_;      // bytes not yet taken by a record
    std::size_t checked_ = 0;  // the bytes of pending_ known to be UTF-8
    bool started_ = false;     // whether a leading byte order mark has been looked for
    bool utf8_ = true;
};

// Returns the text of a list file for entries.
std::string FormatList(const SortedList& list);

// Returns the entries of the decoded text of a list file, in file order.
std::vector<std::string> ParseList(std::string_view text);

}  // namespace infobot
