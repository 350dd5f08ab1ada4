#include "bot/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "bot/file_io.h"

namespace infobot {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kMagic = "infobot journal 2\n";
// Version 1 named the data files by an older hash (LegacyFingerprint); such a journal is
// still replayed, and goes on with version-2 records should it be taken up again.
constexpr std::string_view kMagicVersion1 = "infobot journal 1\n";
static_assert(kMagic.size() == kMagicVersion1.size());
// A record longer than this is taken for a torn length.
constexpr std::uint32_t kMaxRecord = 1u << 30;
constexpr std::size_t kFrame = 8;  // length and checksum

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

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads the records of a journal one by one, stopping at the first that is not whole.
class RecordReader {
public:
    explicit RecordReader(std::FILE* file) : file_(file) {}

    // Reads the next whole record into payload; false at the end or at a torn record.
    bool Next(std::string& payload) {
        unsigned char frame[kFrame];
        if (std::fread(frame, 1, kFrame, file_) != kFrame) return false;
        const std::uint32_t size = ReadU32(frame);
        if (size > kMaxRecord) return false;
        payload.resize(size);
        if (size > 0 && std::fread(payload.data(), 1, size, file_) != size) return false;
        if (Crc32(payload) != ReadU32(frame + 4)) return false;
        offset_ += kFrame + size;
        return true;
    }
    std::uint64_t offset() const { return offset_; }
    void set_offset(std::uint64_t offset) { offset_ = offset; }

private:
    std::FILE* file_;
    std::uint64_t offset_ = 0;
};

// Opens the journal and checks its magic line.
FileStatus OpenJournal(const fs::path& path, File& file) {
    file.reset(file_io::OpenStream(path));
    if (!file) return Failure("cannot read", path, errno);
    std::string magic(kMagic.size(), '\0');
    if (std::fread(magic.data(), 1, magic.size(), file.get()) != magic.size() ||
        (magic != kMagic && magic != kMagicVersion1)) {
        return {file_io::PathText(path) + " is not a journal of this program", {}};
    }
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
    pending_.clear();
    // The file now in place is the one written: go on appending to it.
    if (error = OpenAt(path, bytes.size(), file); error != 0) {
        return Failure("cannot write", path, error);
    }
    Attach(std::move(file), path, bytes.size());
    return {};
}

FileStatus Journal::Reopen(const fs::path& path, std::uint64_t valid_size) {
    file_io::File file;
    if (const int error = OpenAt(path, valid_size, file); error != 0) {
        return Failure("cannot write", path, error);
    }
    Close();
    pending_.clear();
    Attach(std::move(file), path, valid_size);
    return {};
}

FileStatus Journal::AppendRecord(std::string_view payload) {
    if (!file_.is_open()) return {"the journal is not open", {}};
    int error = 0;
    try {
        error = file_.WriteAll(Frame(payload));
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    if (error == 0) error = file_.SyncData();
    if (error != 0) {
        // Whatever part got out is cut off again, so later records follow whole ones.
        file_.Truncate(size_);
        return Failure("cannot write", path_, error);
    }
    size_ += kFrame + payload.size();
    return {};
}

FileStatus Journal::Commit() {
    if (pending_.empty()) return {};
    std::string payload;
    payload.reserve(1 + pending_.size());
    PutU8(payload, static_cast<std::uint8_t>(RecordKind::kChanges));
    payload += pending_;
    FileStatus status = AppendRecord(payload);
    if (status) pending_.clear();
    return status;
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
    pending_.clear();
    if (const int error = file_io::Remove(path); error != 0 && error != ENOENT) {
        return Failure("cannot remove", path, error);
    }
    return {};
}

const SortedList& Journal::List(ListId list) const {
    return list == ListId::kBanned ? state_.List1 : state_.List2;
}

void Journal::CellChanged(std::size_t row, Column column, const std::string& /*before*/) {
    PutU8(pending_, static_cast<std::uint8_t>(Op::kSetCell));
    PutU64(pending_, row);
    PutU8(pending_, static_cast<std::uint8_t>(column));
    PutString(pending_, state_.lst[row][column]);
}

void Journal::RowAppended(std::size_t row) {
    PutU8(pending_, static_cast<std::uint8_t>(Op::kAppendRow));
    for (const std::string_view cell : state_.lst[row].cells) PutString(pending_, cell);
}

void Journal::RowErased(std::size_t row, const MemberRow& /*erased*/) {
    PutU8(pending_, static_cast<std::uint8_t>(Op::kEraseRow));
    PutU64(pending_, row);
}

void Journal::EntryAdded(ListId list, std::size_t position) {
    PutU8(pending_, static_cast<std::uint8_t>(Op::kAddEntry));
    PutU8(pending_, static_cast<std::uint8_t>(list));
    PutString(pending_, List(list)[position]);
}

void Journal::EntryRemoved(ListId list, std::size_t position, const std::string& erased) {
    PutU8(pending_, static_cast<std::uint8_t>(Op::kRemoveEntry));
    PutU8(pending_, static_cast<std::uint8_t>(list));
    PutU64(pending_, position);
    PutString(pending_, erased);
}

void Journal::ListCleared(ListId list) {
    PutU8(pending_, static_cast<std::uint8_t>(Op::kClearList));
    PutU8(pending_, static_cast<std::uint8_t>(list));
}

void Journal::DuplicatesRemoved(ListId list) {
    PutU8(pending_, static_cast<std::uint8_t>(Op::kRemoveDuplicates));
    PutU8(pending_, static_cast<std::uint8_t>(list));
}

ReplayResult ReplayJournal(const fs::path& path, const Fingerprints& current, BotState& state) {
    ReplayResult result;
    try {
        // First pass: for each file, the last record after which it holds nothing of the
        // journal (the base, or the checkpoint of the save that wrote it as it is).
        File file;
        if (result.status = OpenJournal(path, file); !result.status) return result;
        RecordReader reader(file.get());
        reader.set_offset(kMagic.size());
        constexpr std::int64_t kNone = -1;
        std::array<std::int64_t, kDataFileCount> from;
        from.fill(kNone);
        std::string payload;
        std::int64_t index = 0;
        // The legacy fingerprints of the files as they are, read only for a legacy record.
        std::optional<Fingerprints> legacy;
        const auto legacy_current = [&]() -> const Fingerprints& {
            if (!legacy) legacy = LegacyFingerprints(path.parent_path());
            return *legacy;
        };
        for (; reader.Next(payload); ++index) {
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
            }
        }
        if (index == 0) {
            result.status = {file_io::PathText(path) + " has no readable beginning", {}};
            return result;
        }
        result.valid_size = reader.offset();
        std::error_code size_error;
        const auto size = fs::file_size(path, size_error);
        result.torn = !size_error && size > result.valid_size;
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
        std::rewind(file.get());
        std::fseek(file.get(), static_cast<long>(kMagic.size()), SEEK_SET);
        RecordReader again(file.get());
        for (std::int64_t i = 0; i < index && again.Next(payload); ++i) {
            Fields in(payload);
            std::uint8_t kind = 0;
            if (!in.U8(kind) || kind != static_cast<std::uint8_t>(RecordKind::kChanges)) continue;
            std::array<bool, kDataFileCount> wanted{};
            for (std::size_t f = 0; f < kDataFileCount; ++f) wanted[f] = i > from[f];
            const auto applied = ApplyChanges(in, state, wanted);
            if (!applied) {
                result.status = {file_io::PathText(path) + " holds a record that does not read",
                                 {}};
                return result;
            }
            result.changes += *applied;
        }
    } catch (const std::bad_alloc&) {
        result.status = Failure("cannot read", path, ENOMEM);
    }
    return result;
}

}  // namespace infobot
