#pragma once

// The program's exit codes.

namespace infobot {

inline constexpr int kExitOk = 0;
// A data file or the data folder refused at start-up (nothing was written), a room service
// that could not be made, or a save that failed at shut-down (the journal keeps the changes).
inline constexpr int kExitDataRefused = 1;
// A mistake in the command line or the settings.
inline constexpr int kExitUsage = 2;

}  // namespace infobot
