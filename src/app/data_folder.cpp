/*
 * Makes the data folder when needed and then locks a file inside it, in that order because the
 * lock file needs its folder. The caller's lock object holds the result.
 */
#include "app/data_folder.h"

#include <cerrno>

namespace infobot {

bool TakeDataFolder(const std::filesystem::path& folder, file_io::FileLock& lock,
                    std::string& error) {
    const std::string shown = file_io::PathText(folder);
    const int made = file_io::MakeFolder(folder);
    // EEXIST is the normal answer once the folder has been made by an earlier run.
    if (made != 0 && made != EEXIST) {
        error = "cannot make data folder " + shown + ": " + file_io::ErrorText(made);
        return false;
    }
    long holder = 0;
    const int taken = file_io::FileLock::Take(folder / kLockFile, lock, holder);
    if (taken == 0) return true;
    if (taken == EWOULDBLOCK) {
        // holder is still 0 when the other process could not be told, and the bracket is then left
        // out; with 4321 it reads " (process 4321)".
        error = "the data folder " + shown + " is in use by another infobot" +
                (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
                "; one bot per data folder";
    } else {
        error = "cannot lock data folder " + shown + ": " + file_io::ErrorText(taken);
    }
    return false;
}

}  // namespace infobot
