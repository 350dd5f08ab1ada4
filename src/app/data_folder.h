#pragma once

// One run of the program at a time in a data folder: two bots there would replay and delete
// each other's journal and save over each other's files.

#include <filesystem>
#include <string>

#include "bot/file_io.h"

namespace infobot {

// The lock file in the data folder, held for the whole run.
inline constexpr const char* kLockFile = "infobot.lock";

// Makes the folder itself when it is missing (not its parents, as the bot does) and takes
// its lock into lock. On failure, error says why in a line for the operator: the folder and,
// when another process holds the lock, which one.
bool TakeDataFolder(const std::filesystem::path& folder, file_io::FileLock& lock,
                    std::string& error);

}  // namespace infobot
