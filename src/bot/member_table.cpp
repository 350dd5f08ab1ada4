/*
 * Packs the 14 cells of a row into one allocated block and finds rows by sender name or handle by
 * walking the table. Each cell is stored as a variable-length byte count followed by its text,
 * with no offsets and no total size, so reading a cell, comparing rows and copying them all step
 * through the lengths from the start. Changing a cell builds a whole new block, which ends the
 * life of every text read from the row before. Sender lookups reduce the name to a key once and
 * then test it against each row's list entries.
 */
#include "bot/member_table.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/text.h"

namespace infobot {

const std::array<std::string_view, kColumnCount> kColumnCaptions = {
    "Handle", "SN's", "AIM's", "Locked", "Seen", "Enter", "Voiced",
    "OP",     "URL",  "MSG1",  "MSG2",   "MSG3", "MSG4",  "MSG5"};

// append returns an lvalue reference, so without the move the result would be copied.
std::string operator+(std::string text, CellText cell) { return std::move(text.append(cell)); }

std::string operator+(const char* text, CellText cell) {
    std::string joined(text);
    return std::move(joined.append(cell));
}

std::string operator+(CellText cell, std::string_view text) {
    std::string joined;
    joined.reserve(cell.size() + text.size());
    return std::move(joined.append(cell).append(text));
}

std::string operator+(CellText cell, const char* text) { return cell + std::string_view(text); }

CellRef& CellRef::operator=(std::string_view text) {
    cells_->Set(column_, text);
    return *this;
}

CellText CellRef::text() const { return std::as_const(*cells_)[column_]; }

namespace {

// Must agree with WriteLength, since Of sizes the block from it: 127 takes one byte, 300 takes
// two.
std::size_t LengthBytes(std::size_t length) {
    std::size_t bytes = 1;
    for (; length >= 0x80; length >>= 7) ++bytes;
    return bytes;
}

unsigned char* WriteLength(unsigned char* at, std::size_t length) {
    // Low seven bits go first: 300 becomes 0xAC (44 with the high bit set) and then 2, which
    // ReadLength joins as 44 + 2 * 128.
    for (; length >= 0x80; length >>= 7) *at++ = static_cast<unsigned char>((length & 0x7F) | 0x80);
    *at++ = static_cast<unsigned char>(length);
    return at;
}

}  // namespace

RowCells::RowCells(const RowCells& other) {
    if (!other.block_) return;
    const std::size_t size = other.BlockSize();
    block_ = std::make_unique_for_overwrite<unsigned char[]>(size);
    std::memcpy(block_.get(), other.block_.get(), size);
}

RowCells& RowCells::operator=(const RowCells& other) {
    // The copy is complete before the old block is released, so a failed allocation leaves this
    // row as it was.
    if (this != &other) *this = RowCells(other);
    return *this;
}

RowCells RowCells::Of(const std::array<std::string_view, kColumnCount>& texts) {
    RowCells row;
    std::size_t size = 0;
    bool any = false;
    for (const std::string_view text : texts) {
        size += LengthBytes(text.size()) + text.size();
        any = any || !text.empty();
    }
    // A row of empty cells must stay without a block, because operator== treats a row with a block
    // and one without as different.
    if (!any) return row;
    row.block_ = std::make_unique_for_overwrite<unsigned char[]>(size);
    unsigned char* at = row.block_.get();
    for (const std::string_view text : texts) {
        at = WriteLength(at, text.size());
        // An empty view may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        at += text.size();
    }
    return row;
}

CellText RowCells::operator[](std::size_t column) const {
    if (!block_ || column >= kColumnCount) return {};
    const unsigned char* at = block_.get();
    // Steps over the cells before the wanted one; later columns therefore cost more to read.
    for (std::size_t c = 0; c < column; ++c) {
        const std::size_t length = ReadLength(at);
        at += length;
    }
    const std::size_t length = ReadLength(at);
    return std::string_view(reinterpret_cast<const char*>(at), length);
}

void RowCells::Set(std::size_t column, std::string_view text) {
    if (column >= kColumnCount) return;
    std::array<std::string_view, kColumnCount> texts;
    std::size_t c = 0;
    // Gives 14 cells even for a row without a block, as the iterator then yields empty texts and
    // counts columns only.
    for (const CellText cell : *this) texts[c++] = cell;
    texts[column] = text;
    // The new block is whole before the old one (which text may point into) goes.
    *this = Of(texts);
}

std::size_t RowCells::BlockSize() const {
    if (!block_) return 0;
    const unsigned char* at = block_.get();
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        const std::size_t length = ReadLength(at);
        at += length;
    }
    return static_cast<std::size_t>(at - block_.get());
}

bool RowCells::operator==(const RowCells& other) const {
    // The encoding is canonical (and a row of empty cells has no block), so equal rows have
    // equal blocks.
    if (!block_ || !other.block_) return !block_ && !other.block_;
    // Comparing sizes first keeps memcmp within both blocks.
    const std::size_t size = BlockSize();
    return size == other.BlockSize() && std::memcmp(block_.get(), other.block_.get(), size) == 0;
}

namespace {

bool IsAsciiText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether entry, blanks skipped and ASCII case ignored, equals key (lower-cased, no blanks).
bool AsciiEntryEquals(std::string_view entry, std::string_view key) {
    std::size_t k = 0;
    for (const char c : entry) {
        if (c == ' ') continue;
        // The length test comes first so that key is not read past its end when the entry is
        // longer.
        if (k == key.size() || LowerAscii(c) != key[k]) return false;
        ++k;
    }
    // Rejects an entry that is only the start of the key, such as "Big" against "bigbob".
    return k == key.size();
}

}  // namespace

// ascii_ is computed from key_, so key_ must stay declared before it in the class.
SenderKey::SenderKey(std::string_view screen_name)
    : key_(ScreenNameKey(screen_name)), ascii_(IsAsciiText(key_)) {}

bool SenderKey::Matches(const MemberRow& row) const { return InList(row[kSNs]); }

bool SenderKey::InList(std::string_view list) const {
    // Without this, an entry that is empty or all blanks, as in ",", would equal the empty key.
    if (key_.empty()) return false;
    // Only pieces that end in a comma are entries; text after the last comma is not.
    std::size_t start = 0;
    for (std::size_t comma = list.find(','); comma != std::string_view::npos;
         start = comma + 1, comma = list.find(',', start)) {
        const std::string_view entry = list.substr(start, comma - start);
        // When both sides are ASCII the entry is compared in place, without building a key string
        // for each entry; any other entry goes through ScreenNameKey, as the sender's name did.
        const bool same = ascii_ && IsAsciiText(entry) ? AsciiEntryEquals(entry, key_)
                                                       : ScreenNameKey(entry) == key_;
        if (same) return true;
    }
    return false;
}

namespace scan {

std::optional<std::size_t> FirstRowOfSender(const MemberTable& table, std::string_view screen_name,
                                            std::size_t from) {
    const SenderKey key(screen_name);
    // A from at or past the end of the table finds nothing; a caller continues a search by passing
    // the last hit plus one.
    for (std::size_t i = from; i < table.size(); ++i) {
        if (key.Matches(table[i])) return i;
    }
    return std::nullopt;
}

std::vector<std::size_t> RowsOfSender(const MemberTable& table, std::string_view screen_name) {
    const SenderKey key(screen_name);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (key.Matches(table[i])) rows.push_back(i);
    }
    return rows;
}

std::optional<std::size_t> RowByHandle(const MemberTable& table, std::string_view handle) {
    // Lower-cased once, outside the loop. Blanks count here, and an empty handle has no special
    // case as an empty sender key has.
    const std::string wanted = LCase(handle);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (LCase(table[i][kHandle]) == wanted) return i;
    }
    return std::nullopt;
}

}  // namespace scan

bool CutToSlot(std::string& message) {
    // A message no longer in bytes than the cap fits without counting its characters.
    if (message.size() <= kMaxSlotCharacters || CharCount(message) <= kMaxSlotCharacters) {
        return false;
    }
    message = Left(message, kMaxSlotCharacters);
    return true;
}

}  // namespace infobot
