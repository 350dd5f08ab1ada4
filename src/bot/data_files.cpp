#include "bot/data_files.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "bot/file_io.h"
#include "common/text.h"

// Inlined: only the streaming 64-bit hash is used, with no library to link.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace infobot {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

FileStatus Failure(std::string_view what, const fs::path& path, int error) {
    return {std::string(what) + " " + file_io::PathText(path) + ": " + file_io::ErrorText(error),
            {}};
}

// The fingerprint's hash of a file's bytes as they stream past: XXH3, which keeps up with
// reading them.
class ByteHash {
public:
    ByteHash() { XXH3_64bits_reset(&state_); }
    void Add(std::string_view bytes) {
        XXH3_64bits_update(&state_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    Fingerprint fingerprint() const { return {true, size_, XXH3_64bits_digest(&state_)}; }

private:
    XXH3_state_t state_;
    std::uint64_t size_ = 0;
};

// The hash journals before version 2 used: FNV-1a, one byte at a time.
class LegacyByteHash {
public:
    void Add(std::string_view bytes) {
        for (const char c : bytes) {
            hash_ ^= static_cast<unsigned char>(c);
            hash_ *= 0x100000001b3ULL;
        }
        size_ += bytes.size();
    }
    Fingerprint fingerprint() const { return {true, size_, hash_}; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
    std::uint64_t size_ = 0;
};

// Streams the file at path through sink, a piece at a time; only a regular file (through
// symlinks) is read. The sink is told the file's size (when known) with Expect, says how
// much to read next with NextRead, takes each piece with Take and the end with Finish; Take
// or Finish returning false stops the reading without an error. The fingerprint is that of
// the bytes read.
template <typename Sink>
FileStatus ReadPieces(const fs::path& path, Sink& sink) {
    file_io::File file;
    int error = file_io::File::OpenForReading(path, file);
    if (error == EISDIR)
        return {"cannot read " + file_io::PathText(path) + ": not a regular file", {}};
    if (error != 0) return Failure("cannot read", path, error);
    ByteHash hash;
    try {
        if (std::uint64_t size = 0; file.Size(size) == 0) sink.Expect(size);
        std::string buffer;
        for (;;) {
            const std::size_t want = sink.NextRead();
            // Never shrunk, so only a read larger than any before zero-fills the buffer.
            if (buffer.size() < want) buffer.resize(want);
            std::size_t got = 0;
            error = file.Read(buffer.data(), want, got);
            if (error != 0) break;
            if (got == 0) {
                sink.Finish();
                break;
            }
            const std::string_view piece(buffer.data(), got);
            hash.Add(piece);
            if (!sink.Take(piece)) break;
        }
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    if (const int closed = file.Close(); error == 0) error = closed;
    if (error != 0) return Failure("cannot read", path, error);
    return {{}, hash.fingerprint()};
}

constexpr std::size_t kReadSize = 1 << 16;

// Reads the whole file at path into out.
FileStatus ReadBytes(const fs::path& path, std::string& out) {
    struct Bytes {
        std::string& out;
        void Expect(std::uint64_t size) { out.reserve(static_cast<std::size_t>(size)); }
        static std::size_t NextRead() { return kReadSize; }
        bool Take(std::string_view piece) {
            out.append(piece);
            return true;
        }
        static bool Finish() { return true; }
    } sink{out};
    return ReadPieces(path, sink);
}

// Reads the file at path as text: UTF-8 when valid, else Windows-1252; a leading byte
// order mark (as some editors write) is dropped.
FileStatus ReadText(const fs::path& path, std::string& text) {
    std::string bytes;
    FileStatus status = ReadBytes(path, bytes);
    if (!status) return status;
    // Valid UTF-8 (the usual case) is taken as it is, without a second copy.
    text = IsValidUtf8(bytes) ? std::move(bytes) : DecodeWindows1252(bytes);
    if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    return status;
}

// Returns the file a save of path must replace: path itself, or for a symlink (a chain of
// them) the file it points to, which need not exist yet.
fs::path ResolveLinks(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)) || error) return path;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// Replaces a file by text written piece by piece: a temporary file beside it is filled,
// flushed to disk and put in place of the old one in one step, so the old file stays whole
// until the new one is complete. The old file's mode and owner carry over.
class AtomicFile {
public:
    explicit AtomicFile(const fs::path& path)
        : shown_(path), target_(ResolveLinks(path)), temp_(target_) {
        temp_ += ".tmp";
        error_ = file_io::File::Create(temp_, false, file_);
        if (error_ != 0) return;
        created_ = true;
        error_ = file_.CopyModeFrom(target_);
        buffer_ = std::make_unique<char[]>(kBufferSize);
    }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() {
        file_.Close();
        if (!done_ && created_) file_io::Remove(temp_);
    }

    // Millions of small pieces (a cell, its quotes, a line end) go through here: they are
    // copied into a fixed buffer that goes out whole when full.
    void Append(std::string_view text) {
        while (error_ == 0 && !text.empty()) {
            const std::size_t n = std::min(text.size(), kBufferSize - used_);
            std::memcpy(buffer_.get() + used_, text.data(), n);
            used_ += n;
            text.remove_prefix(n);
            if (used_ == kBufferSize) Flush();
        }
    }
    void Append(char c) {
        if (error_ != 0) return;
        buffer_[used_++] = c;
        if (used_ == kBufferSize) Flush();
    }

    // Room for size bytes at the buffer's end, written out first when they would not fit;
    // null when size is more than the buffer holds, or the file has failed. Keep then says
    // how many of them went unused.
    char* Room(std::size_t size) {
        if (error_ != 0 || size > kBufferSize) return nullptr;
        if (kBufferSize - used_ < size) Flush();
        used_ += size;
        return buffer_.get() + used_ - size;
    }
    void Keep(std::size_t unused) {
        used_ -= unused;
        if (used_ == kBufferSize) Flush();
    }

    // Finishes the file and puts it in place of the old one.
    FileStatus Commit(const BeforeReplace& before_replace) {
        if (!file_.is_open()) return Failure("cannot save", shown_, error_);
        Flush();
        if (error_ == 0) error_ = file_.Sync();
        if (const int closed = file_.Close(); error_ == 0) error_ = closed;
        if (error_ != 0) return Failure("cannot save", shown_, error_);
        const Fingerprint written = hash_.fingerprint();
        if (before_replace) {
            if (FileStatus status = before_replace(written); !status) return status;
        }
        if (const int error = file_io::ReplaceWith(temp_, target_); error != 0) {
            return Failure("cannot save", shown_, error);
        }
        done_ = true;
        return {{}, written};
    }

private:
    static constexpr std::size_t kBufferSize = 1 << 16;

    void Flush() {
        const std::string_view full(buffer_.get(), used_);
        if (error_ == 0 && !full.empty()) {
            error_ = file_.WriteAll(full);
            hash_.Add(full);
        }
        used_ = 0;
    }

    fs::path shown_;
    fs::path target_;
    fs::path temp_;
    file_io::File file_;
    int error_ = 0;
    bool created_ = false;
    bool done_ = false;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    ByteHash hash_;
};

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The first quote in text at or after from, or npos. Most cells are a few bytes long,
// shorter than a call to memchr is worth: the first bytes are tried eight at a time in place.
std::size_t FindQuote(std::string_view text, std::size_t from) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kQuotes = kOnes * '"';
        constexpr std::uint64_t kHighs = kOnes * 0x80;
        for (int word = 0; word < 4 && text.size() - from >= 8; ++word, from += 8) {
            std::uint64_t bytes;
            std::memcpy(&bytes, text.data() + from, 8);
            const std::uint64_t x = bytes ^ kQuotes;
            // The lowest marked byte is the first quote (higher marks may be false).
            const std::uint64_t marks = (x - kOnes) & ~x & kHighs;
            if (marks != 0) return from + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
        }
    }
    return text.find('"', from);
}

// Reads the values of Records.txt one by one. The text may be only the first part of the
// file: a value that more text could still change (a quote without its closing quote yet, a
// line without its end) is then not read but reported as cut short.
class FieldReader {
public:
    enum class Result { kValue, kEnd, kCutShort };

    // whole: the text is the rest of the file, so its end ends every value.
    FieldReader(std::string_view text, bool whole) : text_(text), whole_(whole) {}

    std::size_t pos() const { return pos_; }

    // Reads the next value. The value points into the text, or into scratch when it had
    // doubled quotes to undo.
    Result Next(std::string_view& value, std::string& scratch) {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || IsLineEnd(text_[pos_]))) {
            ++pos_;
        }
        if (pos_ >= text_.size()) return whole_ ? Result::kEnd : Result::kCutShort;
        if (text_[pos_] != '"') {
            // Text outside quotes: the rest of the line is the value.
            const std::size_t end = LineEndFrom(pos_);
            if (end == text_.size() && !whole_) return Result::kCutShort;
            value = text_.substr(pos_, end - pos_);
            pos_ = end;
            return Result::kValue;
        }
        const std::size_t open = pos_ + 1;
        // The usual cell has no quote inside: it is taken where it lies.
        const std::size_t first = FindQuote(open);
        if (first == std::string_view::npos) return RunsToEnd(open, false, value, scratch);
        if (first + 1 < text_.size() && text_[first + 1] != '"') {
            value = text_.substr(open, first - open);
            // As the file is written, the line ends right after the quote.
            const bool crlf =
                text_.size() - first >= 3 && text_[first + 1] == '\r' && text_[first + 2] == '\n';
            return crlf ? Took(first + 3) : AfterClosingQuote(first + 1);
        }
        if (first + 1 >= text_.size()) {
            // A quote at the very end: a closing one, or the first of a doubled pair.
            if (!whole_) return Result::kCutShort;
            value = text_.substr(open, first - open);
            return Took(text_.size());
        }
        scratch.clear();
        for (std::size_t at = open;;) {
            const std::size_t quote = FindQuote(at);
            if (quote == std::string_view::npos) return RunsToEnd(at, true, value, scratch);
            scratch.append(text_.substr(at, quote - at));
            at = quote + 1;
            if (at < text_.size() && text_[at] == '"') {
                scratch.push_back('"');
                ++at;
                continue;
            }
            if (at >= text_.size() && !whole_) return Result::kCutShort;
            value = scratch;
            return AfterClosingQuote(at);
        }
    }

private:
    Result Took(std::size_t next) {
        pos_ = next;
        return Result::kValue;
    }

    // Whatever follows the closing quote on its line is not part of any value.
    Result AfterClosingQuote(std::size_t from) {
        const std::size_t end = LineEndFrom(from);
        if (end == text_.size() && !whole_) return Result::kCutShort;
        return Took(end);
    }

    // An unterminated quote: the value runs from from to the end of the file, after what
    // scratch holds when in_scratch.
    Result RunsToEnd(std::size_t from, bool in_scratch, std::string_view& value,
                     std::string& scratch) {
        if (!whole_) return Result::kCutShort;
        if (in_scratch) {
            scratch.append(text_.substr(from));
            value = scratch;
        } else {
            value = text_.substr(from);
        }
        return Took(text_.size());
    }

    std::size_t FindQuote(std::size_t from) const { return infobot::FindQuote(text_, from); }

    std::size_t LineEndFrom(std::size_t from) const {
        for (std::size_t i = from; i < text_.size(); ++i) {
            if (IsLineEnd(text_[i])) return i;
        }
        return text_.size();
    }

    std::string_view text_;
    bool whole_;
    std::size_t pos_ = 0;
};

// Appends the records of text to table, a row a record. When text is only the first part of
// the file (whole false), the records that more text could still change are left; returns
// how many bytes of text the appended rows took.
std::size_t ParseRecords(std::string_view text, bool whole, MemberTable& table) {
    FieldReader reader(text, whole);
    std::array<std::string, kColumnCount> scratch;
    std::array<std::string_view, kColumnCount> values;
    for (std::size_t taken = 0;; taken = reader.pos()) {
        std::size_t read = 0;
        FieldReader::Result result = FieldReader::Result::kValue;
        while (read < kColumnCount &&
               (result = reader.Next(values[read], scratch[read])) == FieldReader::Result::kValue) {
            ++read;
        }
        if (result == FieldReader::Result::kCutShort) return taken;
        if (read == 0) return reader.pos();
        // An incomplete last record: its missing cells repeat the last value read.
        for (std::size_t i = read; i < kColumnCount; ++i) values[i] = values[read - 1];
        MemberRow row;
        row.cells = RowCells::Of(values);
        table.push_back(std::move(row));
        if (read < kColumnCount) return reader.pos();
    }
}

// A text being built in memory, with the interface of AtomicFile.
struct TextSink {
    std::string text;
    void Append(std::string_view piece) { text.append(piece); }
    void Append(char c) { text.push_back(c); }
    char* Room(std::size_t size) {
        text.resize(text.size() + size);
        return text.data() + text.size() - size;
    }
    void Keep(std::size_t unused) { text.resize(text.size() - unused); }
};

template <typename Sink>
void AppendQuotedCell(Sink& out, std::string_view cell) {
    out.Append('"');
    // Runs without a quote go out whole; each quote goes out doubled.
    for (std::size_t quote; (quote = cell.find('"')) != std::string_view::npos;) {
        out.Append(cell.substr(0, quote + 1));
        out.Append('"');
        cell.remove_prefix(quote + 1);
    }
    out.Append(cell);
    out.Append('"');
    out.Append(kLineEnd);
}

// Writes cell as AppendQuotedCell does, at at; returns the end of what it wrote. There must
// be room for the cell with every byte doubled, and four more.
char* WriteQuotedCell(char* at, std::string_view cell) {
    *at++ = '"';
    for (std::size_t quote; (quote = FindQuote(cell, 0)) != std::string_view::npos;) {
        std::memcpy(at, cell.data(), quote + 1);
        at += quote + 1;
        *at++ = '"';
        cell.remove_prefix(quote + 1);
    }
    if (!cell.empty()) std::memcpy(at, cell.data(), cell.size());
    at += cell.size();
    *at++ = '"';
    *at++ = '\r';
    *at++ = '\n';
    return at;
}

template <typename Sink>
void EmitMemberTable(const MemberTable& table, Sink& out) {
    std::array<std::string_view, kColumnCount> cells;
    for (const MemberRow& row : table) {
        std::size_t most = 0;
        std::size_t c = 0;
        for (const std::string_view cell : row.cells) {
            cells[c++] = cell;
            most += 2 * cell.size() + 4;
        }
        // A row goes straight into the sink's buffer when the most it can take fits there:
        // millions of cells, a few bytes each, cost less written in place than appended.
        if (char* const start = out.Room(most)) {
            char* at = start;
            for (const std::string_view cell : cells) at = WriteQuotedCell(at, cell);
            out.Keep(most - static_cast<std::size_t>(at - start));
            continue;
        }
        for (const std::string_view cell : cells) AppendQuotedCell(out, cell);
    }
}

template <typename Sink>
void EmitList(const SortedList& list, Sink& out) {
    for (const std::string& entry : list) {
        // A line break would split the entry in two on the next load; it becomes a blank.
        std::size_t from = 0;
        for (std::size_t i = 0; i < entry.size(); ++i) {
            if (!IsLineEnd(entry[i])) continue;
            out.Append(std::string_view(entry).substr(from, i - from));
            const bool crlf = entry[i] == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n';
            if (crlf) ++i;
            out.Append(' ');
            from = i + 1;
        }
        out.Append(std::string_view(entry).substr(from));
        out.Append(kLineEnd);
    }
}

}  // namespace

bool FileExists(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) return false;
    const std::string name = file_io::PathText(path.filename());
    return !name.empty() && name.front() != '.';
}

FileStatus ProbeDataFile(const fs::path& path, bool& present) {
    present = false;
    file_io::Kind kind = file_io::Kind::kMissing;
    // Missing, or a symlink to nothing yet: a save creates it.
    if (const int error = file_io::KindOf(path, kind); error != 0) {
        return Failure("cannot read", path, error);
    }
    if (kind == file_io::Kind::kOther) {
        return {"cannot read " + file_io::PathText(path) + ": not a regular file", {}};
    }
    present = kind == file_io::Kind::kRegular;
    return {};
}

FileStatus LegacyFingerprint(const fs::path& path) {
    bool present = false;
    if (FileStatus status = ProbeDataFile(path, present); !status || !present) return status;
    struct Legacy {
        LegacyByteHash hash;
        static void Expect(std::uint64_t /*size*/) {}
        static std::size_t NextRead() { return kReadSize; }
        bool Take(std::string_view piece) {
            hash.Add(piece);
            return true;
        }
        static bool Finish() { return true; }
    } sink;
    FileStatus status = ReadPieces(path, sink);
    if (status) status.fingerprint = sink.hash.fingerprint();
    return status;
}

std::string FormatMemberTable(const MemberTable& table) {
    TextSink out;
    EmitMemberTable(table, out);
    return std::move(out.text);
}

RecordStream::RecordStream(MemberTable& table) : table_(table), first_row_(table.size()) {}

std::size_t RecordStream::NextRead() const { return std::max(kReadSize, pending_.size()); }

bool RecordStream::Take(std::string_view piece) {
    if (!utf8_) return false;
    pending_.append(piece);
    if (!started_) {
        if (pending_.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(pending_))
            return true;
        started_ = true;
        if (pending_.starts_with(kByteOrderMark)) pending_.erase(0, kByteOrderMark.size());
    }
    // A character cut in two by the piece's end is checked once it is whole.
    const std::size_t whole = WholeCharacters(pending_);
    if (!IsValidUtf8(std::string_view(pending_).substr(checked_, whole - checked_)))
        return NotUtf8();
    checked_ = whole;
    const std::size_t taken =
        ParseRecords(std::string_view(pending_).substr(0, whole), false, table_);
    pending_.erase(0, taken);
    checked_ -= taken;
    return true;
}

bool RecordStream::Finish() {
    if (!utf8_) return false;
    // A file shorter than a byte order mark has none to drop.
    started_ = true;
    if (!IsValidUtf8(std::string_view(pending_).substr(checked_))) return NotUtf8();
    ParseRecords(pending_, true, table_);
    pending_.clear();
    return true;
}

bool RecordStream::NotUtf8() {
    utf8_ = false;
    table_.erase(table_.begin() + static_cast<std::ptrdiff_t>(first_row_), table_.end());
    pending_.clear();
    return false;
}

std::size_t RecordStream::WholeCharacters(std::string_view text) {
    std::size_t lead = text.size();
    for (int back = 0; back < 3 && lead > 0; ++back) {
        const auto byte = static_cast<unsigned char>(text[lead - 1]);
        if (byte < 0x80) return text.size();
        --lead;
        if (byte >= 0xC0) {
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            return text.size() - lead < length ? lead : text.size();
        }
    }
    return text.size();
}

void ParseMemberTable(std::string_view text, MemberTable& table) {
    ParseRecords(text, true, table);
}

std::string FormatList(const SortedList& list) {
    TextSink out;
    EmitList(list, out);
    return std::move(out.text);
}

std::vector<std::string> ParseList(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && !IsLineEnd(text[end])) ++end;
        entries.emplace_back(text.substr(pos, end - pos));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n') {
            ++end;
        }
        pos = end + 1;
    }
    return entries;
}

FileStatus LoadMemberTable(MemberTable& table, const fs::path& path) {
    try {
        MemberTable rows;
        RecordStream records(rows);
        FileStatus status = ReadPieces(path, records);
        if (status && !records.utf8()) {
            // Not UTF-8: read whole and decoded as Windows-1252.
            rows.clear();
            std::string text;
            status = ReadText(path, text);
            if (!status) return status;
            ParseMemberTable(text, rows);
        }
        if (!status) return status;
        if (table.empty()) {
            table = std::move(rows);
        } else {
            table.insert(table.end(), std::make_move_iterator(rows.begin()),
                         std::make_move_iterator(rows.end()));
        }
        return status;
    } catch (const std::bad_alloc&) {
        return Failure("cannot read", path, ENOMEM);
    }
}

FileStatus SaveMemberTable(MemberTable& table, const fs::path& path) {
    FileStatus status = WriteMemberTable(table, path);
    if (status) table.clear();
    return status;
}

FileStatus WriteMemberTable(const MemberTable& table, const fs::path& path,
                            const BeforeReplace& before_replace) {
    try {
        AtomicFile file(path);
        EmitMemberTable(table, file);
        return file.Commit(before_replace);
    } catch (const std::bad_alloc&) {
        return Failure("cannot save", path, ENOMEM);
    }
}

FileStatus LoadList(const fs::path& path, SortedList& list) {
    try {
        std::string text;
        FileStatus status = ReadText(path, text);
        if (!status) return status;
        std::vector<std::string> entries = list.entries();
        for (std::string& entry : ParseList(text)) entries.push_back(std::move(entry));
        // A stable sort of the old entries followed by the new ones places each new entry
        // as adding it to the sorted list one by one would, without the quadratic cost.
        list.Assign(std::move(entries));
        return status;
    } catch (const std::bad_alloc&) {
        return Failure("cannot read", path, ENOMEM);
    }
}

FileStatus SaveList(const fs::path& path, const SortedList& list,
                    const BeforeReplace& before_replace) {
    try {
        AtomicFile file(path);
        EmitList(list, file);
        return file.Commit(before_replace);
    } catch (const std::bad_alloc&) {
        return Failure("cannot save", path, ENOMEM);
    }
}

}  // namespace infobot
