#include "bot/data_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "bot/text.h"

namespace infobot {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

FileStatus Failure(std::string_view what, const fs::path& path, int error) {
    return {std::string(what) + " " + path.string() + ": " + std::strerror(error)};
}

// Closes fd, keeping the first error seen.
int CloseKeepingError(int fd, int error) {
    if (::close(fd) != 0 && error == 0) return errno;
    return error;
}

// Reads the whole file at path into out.
FileStatus ReadBytes(const fs::path& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failure("cannot read", path, errno);
    int error = 0;
    try {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got == 0) break;
            if (got < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            out.append(buffer, static_cast<std::size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    error = CloseKeepingError(fd, error);
    if (error != 0) return Failure("cannot read", path, error);
    return {};
}

// Reads the file at path as text: UTF-8 when valid, else Windows-1252; a leading byte
// order mark (as some editors write) is dropped.
FileStatus ReadText(const fs::path& path, std::string& text) {
    std::string bytes;
    if (FileStatus status = ReadBytes(path, bytes); !status) return status;
    text = DecodeText(bytes);
    if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    return {};
}

// Writes bytes to fd whole, retrying short writes.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

// Replaces the file at path by bytes: a temporary file beside it is written, flushed to
// disk and renamed over it, so the old file stays whole until the new one is complete.
FileStatus WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    fs::path temp = path;
    temp += ".tmp";
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return Failure("cannot save", path, errno);
    int error = WriteAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    error = CloseKeepingError(fd, error);
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return Failure("cannot save", path, error);
    }
    // Makes the rename itself survive a power cut; the new file is whole either way.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Reads the values of Records.txt one by one.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    // Reads the next value into value; false at the end of the text.
    bool Next(std::string& value) {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || IsLineEnd(text_[pos_]))) {
            ++pos_;
        }
        if (pos_ >= text_.size()) return false;
        value.clear();
        if (text_[pos_] != '"') {
            // Text outside quotes: the rest of the line is the value.
            const std::size_t end = LineEndFrom(pos_);
            value.assign(text_.substr(pos_, end - pos_));
            pos_ = end;
            return true;
        }
        ++pos_;
        for (;;) {
            const std::size_t quote = text_.find('"', pos_);
            if (quote == std::string_view::npos) {
                // Unterminated: the value runs to the end of the text.
                value.append(text_.substr(pos_));
                pos_ = text_.size();
                return true;
            }
            value.append(text_.substr(pos_, quote - pos_));
            pos_ = quote + 1;
            if (pos_ < text_.size() && text_[pos_] == '"') {
                value.push_back('"');
                ++pos_;
                continue;
            }
            break;
        }
        // Whatever follows the closing quote on its line is not part of any value.
        pos_ = LineEndFrom(pos_);
        return true;
    }

private:
    std::size_t LineEndFrom(std::size_t from) const {
        for (std::size_t i = from; i < text_.size(); ++i) {
            if (IsLineEnd(text_[i])) return i;
        }
        return text_.size();
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

void AppendQuotedCell(std::string& out, std::string_view cell) {
    out.push_back('"');
    for (const char c : cell) {
        out.push_back(c);
        if (c == '"') out.push_back('"');
    }
    out.push_back('"');
    out.append(kLineEnd);
}

}  // namespace

bool FileExists(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) return false;
    const std::string name = path.filename().string();
    return !name.empty() && name.front() != '.';
}

std::string FormatMemberTable(const MemberTable& table) {
    std::string out;
    for (const MemberRow& row : table) {
        for (const std::string& cell : row.cells) AppendQuotedCell(out, cell);
    }
    return out;
}

void ParseMemberTable(std::string_view text, MemberTable& table) {
    FieldReader reader(text);
    for (;;) {
        MemberRow row;
        std::size_t read = 0;
        while (read < kColumnCount && reader.Next(row.cells[read])) ++read;
        if (read == 0) return;
        // An incomplete last record: its missing cells repeat the last value read.
        for (std::size_t i = read; i < kColumnCount; ++i) row.cells[i] = row.cells[read - 1];
        table.push_back(std::move(row));
        if (read < kColumnCount) return;
    }
}

std::string FormatList(const SortedList& list) {
    std::string out;
    for (const std::string& entry : list) {
        // A line break would split the entry in two on the next load; it becomes a blank.
        for (std::size_t i = 0; i < entry.size(); ++i) {
            if (entry[i] == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n') continue;
            out.push_back(IsLineEnd(entry[i]) ? ' ' : entry[i]);
        }
        out.append(kLineEnd);
    }
    return out;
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
        std::string text;
        if (FileStatus status = ReadText(path, text); !status) return status;
        MemberTable rows;
        ParseMemberTable(text, rows);
        table.insert(table.end(), std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
    } catch (const std::bad_alloc&) {
        return Failure("cannot read", path, ENOMEM);
    }
    return {};
}

FileStatus SaveMemberTable(MemberTable& table, const fs::path& path) {
    try {
        if (FileStatus status = WriteFileAtomically(path, FormatMemberTable(table)); !status) {
            return status;
        }
    } catch (const std::bad_alloc&) {
        return Failure("cannot save", path, ENOMEM);
    }
    table.clear();
    return {};
}

FileStatus LoadList(const fs::path& path, SortedList& list) {
    try {
        std::string text;
        if (FileStatus status = ReadText(path, text); !status) return status;
        std::vector<std::string> entries = list.entries();
        for (std::string& entry : ParseList(text)) entries.push_back(std::move(entry));
        // A stable sort of the old entries followed by the new ones places each new entry
        // as adding it to the sorted list one by one would, without the quadratic cost.
        list.Assign(std::move(entries));
    } catch (const std::bad_alloc&) {
        return Failure("cannot read", path, ENOMEM);
    }
    return {};
}

FileStatus SaveList(const fs::path& path, const SortedList& list) {
    try {
        return WriteFileAtomically(path, FormatList(list));
    } catch (const std::bad_alloc&) {
        return Failure("cannot save", path, ENOMEM);
    }
}

}  // namespace infobot
