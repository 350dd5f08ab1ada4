#include "bot/journal.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <utility>

#include "bot/file_io.h"

namespace infobot {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kMagic = "infobot journal 3\n";
// Version 2 numbered no records; version 1 also named the data files by an older hash
// (LegacyFingerprint). Both are still replayed, and go on in their own format should they be
// taken up again.
constexpr std::string_view kMagicVersion2 = "infobot journal 2\n";
constexpr std::string_view kMagicVersion1 = "infobot journal 1\n";
static_assert(kMagic.size() == kMagicVersion1.size() && kMagic.size() == kMagicVersion2.size());
// The largest record this program writes; a longer length is damage or a torn frame.
constexpr std::uint32_t kMaxRecord = 64u << 20;
constexpr std::size_t kFrame = 8;   // length and checksum
constexpr std::size_t kNumber = 8;  // a numbered record's number, first in its payload

// Kinds 1 and 3 hold legacy fingerprints; this program writes 2, 4 and 5.
enum class RecordKind : std::uint8_t {
    kLegacyBase = 1,
    kChanges = 2,
    kLegacyCheckpoint = 3,
    kBase = 4,
    kCheckpoint = 5,
};

enum class Op : std::uint8_t {
    kSetCell = 1,
    kAppendRow = 2,
    kEraseRow = 3,
    kAddEntry = 4,
    kRemoveEntry = 5,
    kClearList = 6,
    kRemoveDuplicates = 7,
};

FileStatus Failure(std::string_view what, const fs::path& path, int error) {
    return {std::string(what) + " " + file_io::PathText(path) + ": " + file_io::ErrorText(error),
            {}};
}

std::uint32_t Crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void PutU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutString(std::string& out, std::string_view text) {
    PutU64(out, text.size());
    out.append(text);
}
void PutFingerprint(std::string& out, const Fingerprint& fp) {
    PutU8(out, fp.present ? 1 : 0);
    PutU64(out, fp.size);
    PutU64(out, fp.hash);
}

// Reads the fields of one payload; every read fails past the end.
class Fields {
public:
    explicit Fields(std::string_view bytes) : bytes_(bytes) {}

    bool done() const { return bytes_.empty(); }
    bool U8(std::uint8_t& v) {
        if (bytes_.empty()) return false;
        v = static_cast<unsigned char>(bytes_[0]);
        bytes_.remove_prefix(1);
        return true;
    }
    bool U64(std::uint64_t& v) {
        if (bytes_.size() < 8) return false;
        v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(i)]);
        bytes_.remove_prefix(8);
        return true;
    }
    bool String(std::string& v) {
        std::uint64_t size = 0;
        if (!U64(size) || size > bytes_.size()) return false;
        v.assign(bytes_.substr(0, static_cast<std::size_t>(size)));
        bytes_.remove_prefix(static_cast<std::size_t>(size));
        return true;
    }
    bool Print(Fingerprint& fp) {
        std::uint8_t present = 0;
        if (!U8(present) || !U64(fp.size) || !U64(fp.hash)) return false;
        fp.present = present != 0;
        return true;
    }

private:
    std::string_view bytes_;
};

std::uint32_t ReadU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string Frame(std::string_view payload) {
    std::string out;
    out.reserve(kFrame + payload.size());
    PutU32(out, static_cast<std::uint32_t>(payload.size()));
    PutU32(out, Crc32(payload));
    out.append(payload);
    return out;
}

// The size of the whole record (frame and payload) at the start of bytes, or 0 when there is
// none: too few bytes, a length out of range or past the end, or a wrong checksum. The length
// is checked before anything is read by it.
std::size_t WholeRecordAt(std::string_view bytes, std::size_t min_payload) {
    if (bytes.size() < kFrame) return 0;
    const auto* frame = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint32_t size = ReadU32(frame);
    if (size < min_payload || size > kMaxRecord || size > bytes.size() - kFrame) return 0;
    if (Crc32(bytes.substr(kFrame, size)) != ReadU32(frame + 4)) return 0;
    return kFrame + size;
}

// How many whole records lie in bytes from offset from on, found wherever they start.
std::size_t WholeRecordsFrom(std::string_view bytes, std::size_t from, std::size_t min_payload) {
    std::size_t count = 0;
    for (std::size_t at = from; at + kFrame <= bytes.size();) {
        if (const std::size_t whole = WholeRecordAt(bytes.substr(at), min_payload)) {
            ++count;
            at += whole;
        } else {
            ++at;
        }
    }
    return count;
}

// Reads the records of a journal held in memory one by one, checking each record's frame
// and, in a numbered journal, that its number is the one due.
class RecordReader {
public:
    enum class Got { kRecord, kEnd, kBroken, kOutOfSequence };

    RecordReader(std::string_view bytes, bool numbered)
        : bytes_(bytes), numbered_(numbered), offset_(kMagic.size()) {}

    // Reads the next record into payload (its number left out). Past a record that is not
    // whole or out of sequence, offset() is where it starts.
    Got Next(std::string_view& payload) {
        if (offset_ == bytes_.size()) return Got::kEnd;
        const std::size_t whole = WholeRecordAt(bytes_.substr(offset_), min_payload());
        if (whole == 0) return Got::kBroken;
        payload = bytes_.substr(offset_ + kFrame, whole - kFrame);
        if (numbered_) {
            Fields number(payload.substr(0, kNumber));
            number.U64(number_);
            if (number_ != due_) return Got::kOutOfSequence;
            ++due_;
            payload.remove_prefix(kNumber);
        }
        offset_ += whole;
        return Got::kRecord;
    }
    std::size_t offset() const { return offset_; }
    // The number of the record read last, and the one due next.
    std::uint64_t number() const { return number_; }
    std::uint64_t due() const { return due_; }
    // The fewest payload bytes a record of this journal has: its number and its kind.
    std::size_t min_payload() const { return numbered_ ? kNumber + 1 : 1; }

private:
    std::string_view bytes_;
    bool numbered_;
    std::size_t offset_;
    std::uint64_t number_ = 0;
    std::uint64_t due_ = 1;
};

// Reads the whole journal at path into bytes: it is no larger than the changes since the last
// save, and reading by what the file holds, not by what its lengths say, bounds the memory.
FileStatus ReadJournal(const fs::path& path, std::string& bytes) {
    file_io::File file;
    if (const int error = file_io::File::OpenForReading(path, file); error != 0) {
        return Failure("cannot read", path, error);
    }
    std::uint64_t size = 0;
    if (const int error = file.Size(size); error != 0) return Failure("cannot read", path, error);
    if (size > bytes.max_size()) return Failure("cannot read", path, ENOMEM);
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t got = 0;
        const std::size_t want = std::min<std::size_t>(bytes.size() - done, 1 << 20);
        if (const int error = file.Read(bytes.data() + done, want, got); error != 0) {
            return Failure("cannot read", path, error);
        }
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return {};
}

SortedList& ListOf(BotState& state, std::uint8_t id) {
    return id == static_cast<std::uint8_t>(ListId::kBanned) ? state.List1 : state.List2;
}

DataFileId FileOfList(std::uint8_t id) {
    return id == static_cast<std::uint8_t>(ListId::kBanned) ? DataFileId::kBanned
                                                            : DataFileId::kQuotes;
}

bool ValidList(std::uint8_t id) {
    return id == static_cast<std::uint8_t>(ListId::kBanned) ||
           id == static_cast<std::uint8_t>(ListId::kQuotes);
}

// Applies the changes of one record whose file wants them; returns how many, or nullopt when
// the record does not read as changes (it was whole, so it was written wrong).
std::optional<std::size_t> ApplyChanges(Fields& in, BotState& state,
                                        const std::array<bool, kDataFileCount>& wanted) {
    const auto wants = [&](DataFileId f) { return wanted[static_cast<std::size_t>(f)]; };
    std::size_t applied = 0;
    while (!in.done()) {
        std::uint8_t op = 0;
        if (!in.U8(op)) return std::nullopt;
        switch (static_cast<Op>(op)) {
            case Op::kSetCell: {
                std::uint64_t row = 0;
                std::uint8_t column = 0;
                std::string value;
                if (!in.U64(row) || !in.U8(column) || !in.String(value) || column >= kColumnCount) {
                    return std::nullopt;
                }
                if (!wants(DataFileId::kRecords)) break;
                state.lst.SetCell(static_cast<std::size_t>(row), static_cast<Column>(column),
                                  std::move(value));
                ++applied;
                break;
            }
            case Op::kAppendRow: {
                std::array<std::string, kColumnCount> cells;
                for (std::string& cell : cells) {
                    if (!in.String(cell)) return std::nullopt;
                }
                MemberRow row;
                row.cells = RowCells::Of({cells[0], cells[1], cells[2], cells[3], cells[4],
                                          cells[5], cells[6], cells[7], cells[8], cells[9],
                                          cells[10], cells[11], cells[12], cells[13]});
                if (!wants(DataFileId::kRecords)) break;
                state.lst.Append(std::move(row));
                ++applied;
                break;
            }
            case Op::kEraseRow: {
                std::uint64_t row = 0;
                if (!in.U64(row)) return std::nullopt;
                if (!wants(DataFileId::kRecords)) break;
                state.lst.Erase(static_cast<std::size_t>(row));
                ++applied;
                break;
            }
            case Op::kAddEntry: {
                std::uint8_t list = 0;
                std::string text;
                if (!in.U8(list) || !in.String(text) || !ValidList(list)) return std::nullopt;
                if (!wants(FileOfList(list))) break;
                ListOf(state, list).Add(std::move(text));
                ++applied;
                break;
            }
            case Op::kRemoveEntry: {
                std::uint8_t list = 0;
                std::uint64_t position = 0;
                std::string text;
                if (!in.U8(list) || !in.U64(position) || !in.String(text) || !ValidList(list)) {
                    return std::nullopt;
                }
                if (!wants(FileOfList(list))) break;
                SortedList& entries = ListOf(state, list);
                // The entry is where it was; the search is a guard for a list read back
                // from its file with a line break turned into a blank.
                std::size_t at = static_cast<std::size_t>(position);
                if (at >= entries.size() || entries[at] != text) {
                    at = 0;
                    while (at < entries.size() && entries[at] != text) ++at;
                }
                entries.RemoveAt(at);
                ++applied;
                break;
            }
            case Op::kClearList:
            case Op::kRemoveDuplicates: {
                std::uint8_t list = 0;
                if (!in.U8(list) || !ValidList(list)) return std::nullopt;
                if (!wants(FileOfList(list))) break;
                if (static_cast<Op>(op) == Op::kClearList) {
                    ListOf(state, list).Clear();
                } else {
                    ListOf(state, list).RemoveDuplicates();
                }
                ++applied;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return applied;
}

constexpr std::array<std::string_view, kDataFileCount> kDataFileNames = {kRecordsFile, kBannedFile,
                                                                         kQuotesFile};

// The legacy fingerprints of the data files in folder; one that cannot be read fits nothing.
Fingerprints LegacyFingerprints(const fs::path& folder) {
    Fingerprints prints;
    for (std::size_t f = 0; f < kDataFileCount; ++f) {
        const FileStatus status = LegacyFingerprint(folder / kDataFileNames[f]);
        prints[f] = status ? status.fingerprint : Fingerprint{true, ~0ULL, 0};
    }
    return prints;
}

}  // namespace

Journal::~Journal() { Close(); }

void Journal::Close() {
    if (!file_.is_open()) return;
    state_.observers.Remove(this);
    file_.Close();
}

void Journal::Attach(file_io::File file, const fs::path& path, std::uint64_t size) {
    file_ = std::move(file);
    path_ = path;
    size_ = size;
    state_.observers.Add(this);
}

namespace {

// Opens the journal at path to go on after its first size bytes (the rest cut off).
int OpenAt(const fs::path& path, std::uint64_t size, file_io::File& file) {
    int error = file_io::File::OpenForWriting(path, file);
    if (error == 0) error = file.Truncate(size);
    if (error == 0) error = file.Sync();
    if (error != 0) file.Close();
    return error;
}

}  // namespace

FileStatus Journal::Create(const fs::path& path, const Fingerprints& base) {
    std::string payload;
    PutU64(payload, 1);
    PutU8(payload, static_cast<std::uint8_t>(RecordKind::kBase));
    for (const Fingerprint& fp : base) PutFingerprint(payload, fp);
    const std::string bytes = std::string(kMagic) + Frame(payload);

    fs::path temp = path;
    temp += ".tmp";
    file_io::File file;
    int error = file_io::File::Create(temp, true, file);
    if (error != 0) return Failure("cannot write", temp, error);
    error = file.WriteAll(bytes);
    if (error == 0) error = file.Sync();
    if (const int closed = file.Close(); error == 0) error = closed;
    // Windows renames nothing over an open file: the old journal is closed for the
    // replacement and taken up again should the new one not get into place.
    const bool had_old = file_.is_open();
    const fs::path old_path = path_;
    Close();
    if (error == 0) error = file_io::ReplaceWith(temp, path);
    if (error != 0) {
        file_io::Remove(temp);
        file_io::File old;
        if (had_old && OpenAt(old_path, size_, old) == 0) Attach(std::move(old), old_path, size_);
        return Failure("cannot write", path, error);
    }
    ClearPending();
    numbered_ = true;
    next_number_ = 2;
    // The file now in place is the one written: go on appending to it.
    if (error = OpenAt(path, bytes.size(), file); error != 0) {
        return Failure("cannot write", path, error);
    }
    Attach(std::move(file), path, bytes.size());
    return {};
}

FileStatus Journal::Reopen(const fs::path& path, const ReplayResult& replay) {
    file_io::File file;
    if (const int error = OpenAt(path, replay.valid_size, file); error != 0) {
        return Failure("cannot write", path, error);
    }
    Close();
    ClearPending();
    numbered_ = replay.numbered;
    next_number_ = replay.next_number;
    Attach(std::move(file), path, replay.valid_size);
    return {};
}

FileStatus Journal::AppendRecord(std::string_view payload) {
    if (!file_.is_open()) return {"the journal is not open", {}};
    const std::size_t size = (numbered_ ? kNumber : 0) + payload.size();
    // A reader takes a longer length for damage; the changes wait for the next save.
    if (size > kMaxRecord)
        return {"changes too large for one record of " + file_io::PathText(path_), {}};
    int error = 0;
    try {
        std::string record;
        record.reserve(size);
        if (numbered_) PutU64(record, next_number_);
        record += payload;
        error = file_.WriteAll(Frame(record));
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    if (error == 0) error = file_.SyncData();
    if (error != 0) {
        // Whatever part got out is cut off again, so later records follow whole ones.
        file_.Truncate(size_);
        return Failure("cannot write", path_, error);
    }
    size_ += kFrame + size;
    if (numbered_) ++next_number_;
    return {};
}

FileStatus Journal::Commit() {
    if (pending_.empty()) return {};
    // A record holds at most kMaxRecord bytes: more changes than that go out as several
    // records, cut between changes. What is written leaves pending_ at once, so a failure
    // keeps only what is still to be written.
    const std::size_t room = kMaxRecord - 1 - (numbered_ ? kNumber : 0);
    std::size_t first = 0;  // the next change to write, in change_starts_
    while (first < change_starts_.size()) {
        const std::size_t from = change_starts_[first];
        const auto end_of = [&](std::size_t change) {
            return change + 1 < change_starts_.size() ? change_starts_[change + 1]
                                                      : pending_.size();
        };
        std::size_t last = first;  // the last change of this record
        while (last + 1 < change_starts_.size() && end_of(last + 1) - from <= room) ++last;
        std::string payload;
        payload.reserve(1 + end_of(last) - from);
        PutU8(payload, static_cast<std::uint8_t>(RecordKind::kChanges));
        payload.append(pending_, from, end_of(last) - from);
        if (FileStatus status = AppendRecord(payload); !status) {
            pending_.erase(0, from);
            change_starts_.erase(change_starts_.begin(),
                                 change_starts_.begin() + static_cast<std::ptrdiff_t>(first));
            for (std::size_t& start : change_starts_) start -= from;
            return status;
        }
        first = last + 1;
    }
    ClearPending();
    return {};
}

void Journal::BeginChange(std::uint8_t op) {
    change_starts_.push_back(pending_.size());
    PutU8(pending_, op);
}

void Journal::ClearPending() {
    pending_.clear();
    change_starts_.clear();
}

FileStatus Journal::Checkpoint(DataFileId file, const Fingerprint& written) {
    if (!file_.is_open()) return {};
    if (FileStatus status = Commit(); !status) return status;
    std::string payload;
    PutU8(payload, static_cast<std::uint8_t>(RecordKind::kCheckpoint));
    PutU8(payload, static_cast<std::uint8_t>(file));
    PutFingerprint(payload, written);
    return AppendRecord(payload);
}

FileStatus Journal::Remove() {
    if (!file_.is_open()) return {};
    const fs::path path = path_;
    Close();
    ClearPending();
    if (const int error = file_io::Remove(path); error != 0 && error != ENOENT) {
        return Failure("cannot remove", path, error);
    }
    return {};
}

const SortedList& Journal::List(ListId list) const {
    return list == ListId::kBanned ? state_.List1 : state_.List2;
}

void Journal::CellChanged(std::size_t row, Column column, const std::string& /*before*/) {
    BeginChange(static_cast<std::uint8_t>(Op::kSetCell));
    PutU64(pending_, row);
    PutU8(pending_, static_cast<std::uint8_t>(column));
    PutString(pending_, state_.lst[row][column]);
}

void Journal::RowAppended(std::size_t row) {
    BeginChange(static_cast<std::uint8_t>(Op::kAppendRow));
    for (const std::string_view cell : state_.lst[row].cells) PutString(pending_, cell);
}

void Journal::RowErased(std::size_t row, const MemberRow& /*erased*/) {
    BeginChange(static_cast<std::uint8_t>(Op::kEraseRow));
    PutU64(pending_, row);
}

void Journal::EntryAdded(ListId list, std::size_t position) {
    BeginChange(static_cast<std::uint8_t>(Op::kAddEntry));
    PutU8(pending_, static_cast<std::uint8_t>(list));
    PutString(pending_, List(list)[position]);
}

void Journal::EntryRemoved(ListId list, std::size_t position, const std::string& erased) {
    BeginChange(static_cast<std::uint8_t>(Op::kRemoveEntry));
    PutU8(pending_, static_cast<std::uint8_t>(list));
    PutU64(pending_, position);
    PutString(pending_, erased);
}

void Journal::ListCleared(ListId list) {
    BeginChange(static_cast<std::uint8_t>(Op::kClearList));
    PutU8(pending_, static_cast<std::uint8_t>(list));
}

void Journal::DuplicatesRemoved(ListId list) {
    BeginChange(static_cast<std::uint8_t>(Op::kRemoveDuplicates));
    PutU8(pending_, static_cast<std::uint8_t>(list));
}

namespace {

// Describes how many whole records follow a damaged one.
std::string Following(std::size_t count) {
    if (count == 0) return "nothing whole follows it";
    if (count == 1) return "1 whole record follows it";
    return std::to_string(count) + " whole records follow it";
}

}  // namespace

ReplayResult ReplayJournal(const fs::path& path, const Fingerprints& current, BotState& state) {
    ReplayResult result;
    try {
        std::string bytes;
        if (result.status = ReadJournal(path, bytes); !result.status) return result;
        return ReplayJournalBytes(bytes, path, current, state);
    } catch (const std::bad_alloc&) {
        result.status = Failure("cannot read", path, ENOMEM);
    }
    return result;
}

ReplayResult ReplayJournalBytes(std::string_view bytes, const fs::path& path,
                                const Fingerprints& current, BotState& state) {
    ReplayResult result;
    const std::string_view magic = bytes.substr(0, kMagic.size());
    if (magic != kMagic && magic != kMagicVersion2 && magic != kMagicVersion1) {
        result.status = {file_io::PathText(path) + " is not a journal of this program", {}};
        return result;
    }
    result.numbered = magic == kMagic;
    try {
        // First pass: every record is checked, and for each file the last record after
        // which it holds nothing of the journal is found (the base, or the checkpoint of the
        // save that wrote it as it is). Nothing is applied unless all of it reads.
        RecordReader reader(bytes, result.numbered);
        const auto damaged = [&](const std::string& what) {
            const std::size_t after =
                WholeRecordsFrom(bytes, reader.offset() + 1, reader.min_payload());
            result.status = {file_io::PathText(path) + " is damaged at byte " +
                                 std::to_string(reader.offset()) + ": the record there " + what +
                                 ", and " + Following(after),
                             {}};
        };
        constexpr std::int64_t kNone = -1;
        std::array<std::int64_t, kDataFileCount> from;
        from.fill(kNone);
        const std::array<bool, kDataFileCount> none{};
        std::string_view payload;
        std::int64_t index = 0;
        // The legacy fingerprints of the files as they are, read only for a legacy record.
        std::optional<Fingerprints> legacy;
        const auto legacy_current = [&]() -> const Fingerprints& {
            if (!legacy) legacy = LegacyFingerprints(path.parent_path());
            return *legacy;
        };
        for (;; ++index) {
            const RecordReader::Got got = reader.Next(payload);
            if (got == RecordReader::Got::kEnd) break;
            if (got == RecordReader::Got::kOutOfSequence) {
                damaged("is number " + std::to_string(reader.number()) + " where " +
                        std::to_string(reader.due()) + " was due (written twice, or one is lost)");
                return result;
            }
            if (got == RecordReader::Got::kBroken) {
                // Only the crash's own record, cut short, may be left out: it is the last.
                if (WholeRecordsFrom(bytes, reader.offset() + 1, reader.min_payload()) == 0) {
                    break;
                }
                damaged("fails its check");
                return result;
            }
            Fields in(payload);
            std::uint8_t byte = 0;
            in.U8(byte);
            const auto kind = static_cast<RecordKind>(byte);
            const bool base = kind == RecordKind::kBase || kind == RecordKind::kLegacyBase;
            if (index == 0 && !base) break;
            if (base) {
                const Fingerprints& now = kind == RecordKind::kBase ? current : legacy_current();
                for (std::size_t f = 0; f < kDataFileCount; ++f) {
                    Fingerprint fp;
                    if (in.Print(fp) && fp == now[f]) from[f] = index;
                }
            } else if (kind == RecordKind::kCheckpoint || kind == RecordKind::kLegacyCheckpoint) {
                std::uint8_t f = 0;
                Fingerprint fp;
                if (in.U8(f) && f < kDataFileCount && in.Print(fp) &&
                    fp == (kind == RecordKind::kCheckpoint ? current : legacy_current())[f]) {
                    from[f] = index;
                }
            } else if (kind == RecordKind::kChanges && !ApplyChanges(in, state, none)) {
                damaged("does not read as changes");
                return result;
            }
            result.valid_size = reader.offset();
        }
        if (index == 0) {
            result.status = {file_io::PathText(path) + " has no readable beginning", {}};
            return result;
        }
        result.torn = bytes.size() > result.valid_size;
        result.next_number = reader.due();
        for (std::size_t f = 0; f < kDataFileCount; ++f) {
            if (from[f] != kNone) continue;
            result.status = {file_io::PathText(path) + " does not fit " +
                                 std::string(kDataFileNames[f]) +
                                 " as it is now (was it changed by hand?); move the journal "
                                 "away to start without its changes",
                             {}};
            return result;
        }

        // Second pass: the changes each file lacks, in order.
        RecordReader again(bytes, result.numbered);
        for (std::int64_t i = 0; i < index && again.Next(payload) == RecordReader::Got::kRecord;
             ++i) {
            Fields in(payload);
            std::uint8_t kind = 0;
            if (!in.U8(kind) || kind != static_cast<std::uint8_t>(RecordKind::kChanges)) continue;
            std::array<bool, kDataFileCount> wanted{};
            for (std::size_t f = 0; f < kDataFileCount; ++f) wanted[f] = i > from[f];
            if (const auto applied = ApplyChanges(in, state, wanted)) result.changes += *applied;
        }
    } catch (const std::bad_alloc&) {
        result.status = Failure("cannot read", path, ENOMEM);
    }
    return result;
}

}  // namespace infobot
