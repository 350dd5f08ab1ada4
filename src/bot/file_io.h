#pragma once

// The few file operations the data files and the journal need, one implementation on POSIX
// (file_io.cpp) and one on Win32 (win32_file_io.cpp). Errors are errno values; on Windows the
// system's error codes are mapped to the nearest one, so messages read alike on both.
// Paths reach Windows as UTF-16, so any name the file system allows works.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace infobot::file_io {

// An open file; closed when it goes out of scope.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing regular file (through symlinks) for reading; EISDIR for anything else.
    static int OpenForReading(const std::filesystem::path& path, File& out);
    // Creates path, or empties it, for writing; a symlink at path itself is refused. Only the
    // owner may read a private file.
    static int Create(const std::filesystem::path& path, bool private_file, File& out);
    // Opens an existing file for writing, a symlink at path itself refused.
    static int OpenForWriting(const std::filesystem::path& path, File& out);

    bool is_open() const;
    // Reads up to size bytes into buffer; got is 0 at the end of the file.
    int Read(char* buffer, std::size_t size, std::size_t& got);
    // Writes bytes whole, retrying short and interrupted writes.
    int WriteAll(std::string_view bytes);
    // Flushes the file's data and metadata to the disk.
    int Sync();
    // Flushes the file's data (and what is needed to read it back) to the disk.
    int SyncData();
    // Cuts the file to size bytes and goes on writing there.
    int Truncate(std::uint64_t size);
    // The file's size in bytes.
    int Size(std::uint64_t& size);
    // Gives the file the permissions (and owner, where allowed) of the regular file at
    // other, when there is one; Windows keeps them through ReplaceWith by itself.
    int CopyModeFrom(const std::filesystem::path& other);
    // Closes the file; returns the error of a write the system had still to finish.
    int Close();

private:
    friend class FileLock;
    explicit File(std::intptr_t handle) : handle_(handle) {}

    std::intptr_t handle_ = -1;
};

// An exclusive hold on a lock file for the life of the object, so that one process at a time
// works in a folder. The system lets go when the process ends in any way, so a lock left by a
// crashed holder never stands in the next one's way.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&&) noexcept = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock at path (made when missing) without waiting, and writes this process's
    // number into the file. EWOULDBLOCK when another holds it; holder_pid is then the number
    // that holder wrote, or 0 when the file does not tell.
    static int Take(const std::filesystem::path& path, FileLock& out, long& holder_pid);

    bool held() const { return file_.is_open(); }

private:
    File file_;
};

// Puts the closed, flushed file replacement in place of target in one step, so that after a
// crash at any point target is either the old file or the new one, whole; the change of
// names is on the disk when this returns.
int ReplaceWith(const std::filesystem::path& replacement, const std::filesystem::path& target);

// Makes the folder path (not its parents); EEXIST when something is there already.
int MakeFolder(const std::filesystem::path& path);

// Deletes path; a missing file gives ENOENT.
int Remove(const std::filesystem::path& path);

// What is at a path, looked at through symlinks.
enum class Kind { kMissing, kRegular, kOther };
int KindOf(const std::filesystem::path& path, Kind& kind);

// The text of an error value, for the operator's log.
std::string ErrorText(int error);

// A path as UTF-8, for messages.
std::string PathText(const std::filesystem::path& path);

// The path named by UTF-8 text (on Windows not the ANSI code page's reading of it).
inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace infobot::file_io
