/*
 * Wraps Win32 file calls so that failures come back as errno values, with 0 for success. A File
 * owns one handle: an open function fills it, the read, write and flush methods use it, and Close
 * or the destructor gives it back. FileLock holds its lock through such a File, while ReplaceWith,
 * Remove and KindOf work on paths alone. LastError reads the thread's last system error, so it has
 * to run before another system call can change that value.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "bot/file_io.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace infobot::file_io {
namespace fs = std::filesystem;
namespace {

// Equals INVALID_HANDLE_VALUE once cast, so a handle that failed to open and a closed File look
// the same.
constexpr std::intptr_t kClosed = -1;
// Others may read the files and move or delete them (a save renames over them), never write.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_DELETE;

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t Value(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// The nearest errno value to the calling thread's last system error.
int LastError() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        // A malformed name counts as not found, so KindOf reports such a path as missing instead
        // of failing.
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        default:
            return EIO;
    }
}

bool IsLink(const fs::path& path) {
    // Reads the attributes of the link itself, not of its target. A path that does not exist is no
    // link, which lets Create go on to make a new file.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Flushes what the file system keeps about the file at path (its name among them) to disk.
void FlushNameOf(const fs::path& path) {
    // FlushFileBuffers needs a handle with write access, though nothing is written here. Failures
    // are dropped because the replacement has already taken place by then.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, kShare | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(file);
    CloseHandle(file);
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

File& File::operator=(File&& other) noexcept {
    // Without this test, moving a File onto itself would close the handle it is meant to keep.
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kClosed);
    }
    return *this;
}

int File::OpenForReading(const fs::path& path, File& out) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    // Tested before opening, since CreateFileW refuses a folder with a plain access error that
    // would hide the real reason.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, kShare | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    // Pipes and devices end here. The handle is closed by hand because no File owns it yet.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return EISDIR;
    }
    out = File(Value(file));
    return 0;
}

int File::Create(const fs::path& path, bool /*private_file: the profile's folders are*/,
                 File& out) {
    // CREATE_ALWAYS empties an existing file, and through a link that would be the link's target.
    if (IsLink(path)) return EACCES;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    out = File(Value(file));
    return 0;
}

// Keeps the contents, unlike Create, and gives ENOENT when the file is missing. Writing starts at
// byte 0 unless Truncate moves the position first.
int File::OpenForWriting(const fs::path& path, File& out) {
    if (IsLink(path)) return EACCES;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    out = File(Value(file));
    return 0;
}

bool File::is_open() const { return handle_ != kClosed; }

int File::Read(char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    DWORD n = 0;
    // ReadFile takes a 32-bit count. A plain cast would turn a size of exactly 4 GiB into 0, and
    // the empty read would look like the end of the file, which is reported as got 0 with result
    // 0.
    const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (ReadFile(Handle(handle_), buffer, want, &n, nullptr) == FALSE) return LastError();
    got = n;
    return 0;
}

int File::WriteAll(std::string_view bytes) {
    // WriteFile may take fewer bytes than asked, so the loop goes on with the rest: 2.5 GiB goes
    // out as 1, 1 and 0.5 GiB at best. After an error, part of the bytes may already be in the
    // file.
    while (!bytes.empty()) {
        const DWORD want =
            bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD put = 0;
        if (WriteFile(Handle(handle_), bytes.data(), want, &put, nullptr) == FALSE) {
            return LastError();
        }
        // A success that wrote nothing would otherwise repeat forever.
        if (put == 0) return EIO;
        bytes.remove_prefix(put);
    }
    return 0;
}

int File::Sync() { return FlushFileBuffers(Handle(handle_)) != FALSE ? 0 : LastError(); }

int File::SyncData() { return Sync(); }

int File::Truncate(std::uint64_t size) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts or extends at the current position, so the position moves first. It stays
    // at the new end, where the next WriteAll continues.
    if (SetFilePointerEx(Handle(handle_), at, nullptr, FILE_BEGIN) == FALSE) return LastError();
    return SetEndOfFile(Handle(handle_)) != FALSE ? 0 : LastError();
}

int File::Size(std::uint64_t& size) {
    LARGE_INTEGER bytes{};
    if (GetFileSizeEx(Handle(handle_), &bytes) == FALSE) return LastError();
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return 0;
}

int File::CopyModeFrom(const fs::path& /*other: ReplaceFileW keeps its attributes*/) { return 0; }

int File::Close() {
    if (handle_ == kClosed) return 0;
    // The member is marked closed before the call, so even after a failed close the destructor
    // does not close the same handle value again.
    return CloseHandle(Handle(std::exchange(handle_, kClosed))) != FALSE ? 0 : LastError();
}

int FileLock::Take(const fs::path& path, FileLock& out, long& holder_pid) {
    holder_pid = 0;
    if (IsLink(path)) return EACCES;
    // Sharing everything lets a second process open the file and fail only at the lock, where it
    // can still read the holder's number. OPEN_ALWAYS leaves that number in place.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    // From here each return closes the handle unless it is moved out, and closing it also releases
    // the lock.
    File held(Value(file));
    // The locked byte lies far past the process number, which others may still read.
    constexpr DWORD kLockedAt = 0x40000000;
    OVERLAPPED where{};
    where.Offset = kLockedAt;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) ==
        FALSE) {
        const bool taken =
            GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING;
        // LastError would turn a lock violation into EACCES; EWOULDBLOCK tells the caller that
        // someone else holds the lock.
        const int error = taken ? EWOULDBLOCK : LastError();
        char text[24] = {};
        DWORD got = 0;
        if (ReadFile(file, text, sizeof text - 1, &got, nullptr) != FALSE) {
            // Reading "4812\r\n" builds 4, 48, 481, 4812 and stops at the carriage return. An
            // empty file leaves 0.
            for (DWORD i = 0; i < got && i < 10 && text[i] >= '0' && text[i] <= '9'; ++i) {
                holder_pid = holder_pid * 10 + (text[i] - '0');
            }
        }
        return error;
    }
    // Only a help to whoever is refused: the lock holds without it.
    const std::string pid = std::to_string(GetCurrentProcessId()) + "\r\n";
    DWORD written = 0;
    // The position is still 0, so this clears the number an earlier holder left.
    if (SetEndOfFile(file) != FALSE) {
        WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
    }
    out.file_ = std::move(held);
    return 0;
}

int ReplaceWith(const fs::path& replacement, const fs::path& target) {
    // ReplaceFileW swaps the names in one step and keeps the old file's attributes and
    // permissions; it needs an old file, so a first save moves the new one into place.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (ReplaceFileW(target.c_str(), replacement.c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) == FALSE) {
            // The old file went away meanwhile: the move below puts the new one there.
            if (GetLastError() != ERROR_FILE_NOT_FOUND) return LastError();
        } else {
            // The move below asks for write-through by flag; after ReplaceFileW the flush has to
            // be a step of its own.
            FlushNameOf(target);
            return 0;
        }
    }
    // Copying is not allowed by these flags, so both paths must be on the same volume.
    if (MoveFileExW(replacement.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == FALSE) {
        return LastError();
    }
    return 0;
}

int Remove(const fs::path& path) { return DeleteFileW(path.c_str()) != FALSE ? 0 : LastError(); }

int MakeFolder(const fs::path& path) {
    return CreateDirectoryW(path.c_str(), nullptr) != FALSE ? 0 : LastError();
}

int KindOf(const fs::path& path, Kind& kind) {
    kind = Kind::kMissing;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int error = LastError();
        // A missing file is an answer, not a failure. Other errors also leave kMissing in kind, so
        // callers must check the result first.
        return error == ENOENT ? 0 : error;
    }
    kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::kOther : Kind::kRegular;
    return 0;
}

std::string ErrorText(int error) { return std::strerror(error); }

std::string PathText(const fs::path& path) {
    // Gives UTF-8 whatever the system code page; path::string() would convert to that code page
    // and could fail on some names.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace infobot::file_io
