/*
 * Builds a PNG piece by piece: the signature, then the IHDR, IDAT and IEND chunks, in the order
 * the format requires. The pixel rows first get a filter byte each, then are wrapped as a zlib
 * stream of stored blocks, which becomes the IDAT data. Every chunk passes through the same
 * framing step, which adds its length and checksum. The rgb argument must hold at least width *
 * height * 3 bytes, as rows are taken from it by pointer.
 */
#pragma once

// Writes 24-bit pictures as PNG files (stored, not compressed: they are test artifacts to
// look at, and no image library is at hand in the Windows build).

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace wintest {

namespace png_detail {

inline std::uint32_t Crc(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverting on entry and again on return lets a caller pass an earlier result as crc and carry
    // on with more data; 0 starts afresh.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG and the zlib checksum want it: 300 is appended as 0, 0, 1,
// 44.
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void Chunk(std::ofstream& file, const char* type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    Put32(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so it starts here.
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc(out.data() + type_at, out.size() - type_at));
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

}  // namespace png_detail

// rgb: height rows of width pixels, top row first, three bytes each. Returns false when the
// file cannot be written.
inline bool WritePng(const std::string& path, int width, int height,
                     const std::vector<std::uint8_t>& rgb) {
    using namespace png_detail;
    std::ofstream file(path, std::ios::binary);
    if (!file) return false;
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.write(reinterpret_cast<const char*>(signature), sizeof signature);
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, no interlace
    Chunk(file, "IHDR", header);

    std::vector<std::uint8_t> raw;
    const auto row_bytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        const auto* row = rgb.data() + static_cast<std::size_t>(y) * row_bytes;
        raw.insert(raw.end(), row, row + row_bytes);
    }
    std::vector<std::uint8_t> zlib = {0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes, since its length has 16 bits. A 300 by 100 picture
    // has 100 rows of 901 bytes, 90100 in all, giving blocks of 65535 and 24565; only the second
    // is flagged 1 as the last. The length goes low byte first, followed by its complement.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t size = std::min<std::size_t>(65535, raw.size() - at);
        zlib.push_back(at + size >= raw.size() ? 1 : 0);
        zlib.push_back(static_cast<std::uint8_t>(size));
        zlib.push_back(static_cast<std::uint8_t>(size >> 8));
        zlib.push_back(static_cast<std::uint8_t>(~size));
        zlib.push_back(static_cast<std::uint8_t>(~size >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        if (raw.empty()) break;
    }
    // The Adler-32 sum is taken over the raw bytes, without the block headers. Both halves stay
    // below 65521, so each fits its 16 bits.
    Put32(zlib, (b << 16) | a);
    Chunk(file, "IDAT", zlib);
    Chunk(file, "IEND", {});
    return static_cast<bool>(file);
}

}  // namespace wintest
