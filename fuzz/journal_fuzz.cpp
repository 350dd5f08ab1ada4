// Reads arbitrary bytes as a journal left by a crash, beside data files that are not there:
// once as they are, and once with every record's checksum made right, so that the changes
// inside get read too. Any crash, hang or sanitizer finding is a fault; so is a replay that
// fails but changed the state, or one whose whole records alone, without the tail it left
// out, replay otherwise.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bot/journal.h"

namespace {

using namespace infobot;

constexpr std::size_t kMagicSize = 18;

std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// The bytes with the checksum of each record the lengths lead to set right.
std::string WithChecksumsRight(std::string bytes) {
    for (std::size_t at = kMagicSize; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        for (std::size_t i = 4; i-- > 0;)
            size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        if (size > bytes.size() - at - 8) break;
        const std::uint32_t crc = Crc32(std::string_view(bytes).substr(at + 8, size));
        for (std::size_t i = 0; i < 4; ++i) bytes[at + 4 + i] = static_cast<char>(crc >> (8 * i));
        at += 8 + size;
    }
    return bytes;
}

void Replay(std::string_view bytes) {
    // A folder that is not there: every data file is missing, by either fingerprint.
    const std::filesystem::path path = "infobot-journal-fuzz-no-folder/infobot.journal";
    const Fingerprints missing{};
    BotState state;
    const ReplayResult replay = ReplayJournalBytes(bytes, path, missing, state);
    if (!replay.status) {
        if (!state.lst.empty() || !state.List1.empty() || !state.List2.empty()) std::abort();
        return;
    }
    if (replay.valid_size > bytes.size() || replay.torn != (replay.valid_size < bytes.size())) {
        std::abort();
    }
    BotState again;
    const ReplayResult whole =
        ReplayJournalBytes(bytes.substr(0, replay.valid_size), path, missing, again);
    if (!whole.status || whole.torn || whole.changes != replay.changes ||
        whole.next_number != replay.next_number || again.lst.rows() != state.lst.rows() ||
        again.List1.entries() != state.List1.entries() ||
        again.List2.entries() != state.List2.entries()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Replay(bytes);
    Replay(WithChecksumsRight(std::string(bytes)));
    return 0;
}
