/*
 * Wraps POSIX calls so that each operation returns 0 or the errno value of its failure and hands
 * its results back through reference parameters. The static openers build a File around a new
 * descriptor and move it into the caller's object only on success, which closes whatever that
 * object held before. FileLock keeps such a File, so the lock lasts as long as its descriptor. To
 * replace a file safely, a caller writes a new one, syncs and closes it, then calls ReplaceWith.
 */
#include "bot/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace infobot::file_io {
namespace fs = std::filesystem;
namespace {

// Must equal the initial value of handle_ in the header, or a default-constructed File would count
// as open.
constexpr std::intptr_t kClosed = -1;

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// Flushes the folder holding path, so that a change of names in it survives a power cut.
void SyncFolderOf(const fs::path& path) {
    // A bare name such as "quotes.txt" has an empty parent, which open would refuse.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

// The result of Close is lost here, so a writer that must know of a late error calls Close itself
// first.
File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

File& File::operator=(File&& other) noexcept {
    // Without this test a self-move would close the descriptor and leave the object empty.
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kClosed);
    }
    return *this;
}

int File::OpenForReading(const fs::path& path, File& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat info {};
    // Asks the descriptor, not the path, so the file checked is the one that will be read. The
    // error is kept in a variable because close may change errno.
    const int error = ::fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EISDIR;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    out = File(fd);
    return 0;
}

int File::Create(const fs::path& path, bool private_file, File& out) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          private_file ? 0600 : 0666);
    if (fd < 0) return errno;
    out = File(fd);
    return 0;
}

int File::OpenForWriting(const fs::path& path, File& out) {
    // Neither empties the file nor moves to its end: writing starts at byte 0 until Truncate sets
    // another position.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    out = File(fd);
    return 0;
}

bool File::is_open() const { return handle_ != kClosed; }

int File::Read(char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(Fd(handle_), buffer, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

int File::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(Fd(handle_), bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // After a short write, say 4 of 10 bytes, the loop goes on with the remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

int File::Sync() { return ::fsync(Fd(handle_)) == 0 ? 0 : errno; }

int File::SyncData() { return ::fdatasync(Fd(handle_)) == 0 ? 0 : errno; }

int File::Truncate(std::uint64_t size) {
    if (::ftruncate(Fd(handle_), static_cast<off_t>(size)) != 0) return errno;
    // ftruncate leaves the write position alone: after cutting 100 bytes to 60, the next write
    // would otherwise land at 100 and leave a gap of zeros.
    if (::lseek(Fd(handle_), static_cast<off_t>(size), SEEK_SET) < 0) return errno;
    return 0;
}

int File::Size(std::uint64_t& size) {
    struct stat info {};
    if (::fstat(Fd(handle_), &info) != 0) return errno;
    size = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

int File::CopyModeFrom(const fs::path& other) {
    struct stat old {};
    if (::stat(other.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return 0;
    // The owner may only be kept by a process allowed to give files away; the group and
    // mode are kept regardless where they can be.
    if (::fchown(Fd(handle_), old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] const int ignored =
            ::fchown(Fd(handle_), static_cast<uid_t>(-1), old.st_gid);
    }
    // Comes after fchown, which may clear the set-user and set-group bits. The mask drops the file
    // type, so 0100644 gives 0644.
    return ::fchmod(Fd(handle_), old.st_mode & 07777) == 0 ? 0 : errno;
}

int File::Close() {
    if (handle_ == kClosed) return 0;
    // Marked closed before the call, so even a failed close is never repeated on a number the
    // system may have given out again.
    const int fd = Fd(std::exchange(handle_, kClosed));
    return ::close(fd) == 0 ? 0 : errno;
}

int FileLock::Take(const fs::path& path, FileLock& out, long& holder_pid) {
    holder_pid = 0;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errno;
    File file(fd);
    // flock, not fcntl locks: those belong to the process and go with any close of the file.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int error = errno == EAGAIN ? EWOULDBLOCK : errno;
        char text[24] = {};
        const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
        // "4321\n" gives 4, 43, 432, 4321 and stops at the line break; an empty file or a failed
        // read leaves 0.
        for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9' && i < 10; ++i) {
            holder_pid = holder_pid * 10 + (text[i] - '0');
        }
        return error;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Only a help to whoever is refused: the lock holds without it.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    out.file_ = std::move(file);
    return 0;
}

int ReplaceWith(const fs::path& replacement, const fs::path& target) {
    if (::rename(replacement.c_str(), target.c_str()) != 0) return errno;
    // Makes the rename itself survive a power cut; the new file is whole either way.
    SyncFolderOf(target);
    return 0;
}

int Remove(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) return errno;
    SyncFolderOf(path);
    return 0;
}

int MakeFolder(const fs::path& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int KindOf(const fs::path& path, Kind& kind) {
    kind = Kind::kMissing;
    struct stat info {};
    // A dangling symlink also counts as missing. On other errors kind stays kMissing too, so the
    // return value must be checked first.
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    kind = S_ISREG(info.st_mode) ? Kind::kRegular : Kind::kOther;
    return 0;
}

std::string ErrorText(int error) { return std::strerror(error); }

std::string PathText(const fs::path& path) { return path.string(); }

}  // namespace infobot::file_io
