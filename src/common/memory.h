#pragma once

namespace infobot {

// Hands the heap's free pages back to the system, where the C library can: after a phase
// that allocated and freed a great deal (loading the data files) the program's size then
// shows what it holds, not what it once used.
void ReleaseFreedMemory();

}  // namespace infobot
