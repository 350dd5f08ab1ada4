#pragma once

// The member table `lst`: one row of 14 text cells per member, in table order, and the
// two lookups every command uses to find rows in it.

#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace infobot {

enum Column : std::size_t {
    kHandle = 0,
    kSNs,
    kAIMs,
    kLocked,
    kSeen,
    kEnter,
    kVoiced,
    kOP,
    kURL,
    kMSG1,
    kMSG2,
    kMSG3,
    kMSG4,
    kMSG5,
    kColumnCount
};

inline constexpr int kMessageSlots = 5;
// The most characters (code points) one message slot holds. A ".msg" (400 characters and
// its author's handle of at most 16) always fits; every writer of a slot (".msg",
// ".msgall", the record editor, the operator page) cuts a longer message to this with
// CutToSlot, so that one long ".msgall" cannot multiply into every row.
inline constexpr std::size_t kMaxSlotCharacters = 512;

// Cuts message to kMaxSlotCharacters characters; returns whether it was longer.
bool CutToSlot(std::string& message);

// The header captions of the 14 columns, in column order.
extern const std::array<std::string_view, kColumnCount> kColumnCaptions;

// One cell's text, read in place: valid until its row changes. It reads as a string_view and
// converts to a std::string where one is wanted.
class CellText : public std::string_view {
public:
    constexpr CellText() = default;
    constexpr CellText(std::string_view text) : std::string_view(text) {}  // NOLINT
    operator std::string() const { return std::string(data(), size()); }   // NOLINT
};

std::string operator+(std::string text, CellText cell);
std::string operator+(const char* text, CellText cell);
std::string operator+(CellText cell, std::string_view text);
std::string operator+(CellText cell, const char* text);

class RowCells;

// A cell of a row that may be changed; assigning to it sets the cell's text.
class CellRef {
public:
    CellRef(RowCells& cells, std::size_t column) : cells_(&cells), column_(column) {}
    CellRef(const CellRef&) = default;

    CellRef& operator=(std::string_view text);
    CellRef& operator=(const CellRef& other) { return *this = other.text(); }
    CellRef& operator+=(std::string_view text) {
        std::string joined(this->text());
        joined += text;
        return *this = joined;
    }

    CellText text() const;
    operator CellText() const { return text(); }                  // NOLINT
    operator std::string_view() const { return text(); }          // NOLINT
    operator std::string() const { return std::string(text()); }  // NOLINT
    bool empty() const { return text().empty(); }
    std::size_t size() const { return text().size(); }

    friend bool operator==(const CellRef& cell, std::string_view text) {
        return cell.text() == text;
    }
    friend std::string operator+(std::string text, const CellRef& cell) {
        return std::move(text) + cell.text();
    }
    friend std::string operator+(const char* text, const CellRef& cell) {
        return text + cell.text();
    }
    friend std::string operator+(const CellRef& cell, std::string_view text) {
        return cell.text() + text;
    }
    friend std::string operator+(const CellRef& cell, const char* text) {
        return cell.text() + text;
    }

private:
    RowCells* cells_;
    std::size_t column_;
};

// The 14 cells of a row, kept in one block: each cell's byte length (7 bits a byte, the high
// bit saying that more follow) and then its bytes. A row with every cell empty holds no block.
// One allocation a row instead of fourteen strings keeps a table of 100,000 members within a
// small multiple of its file.
class RowCells {
public:
    class const_iterator {
    public:
        using value_type = CellText;
        using difference_type = std::ptrdiff_t;
        using reference = CellText;
        using pointer = void;
        using iterator_category = std::input_iterator_tag;

        const_iterator() = default;
        CellText operator*() const {
            if (at_ == nullptr) return {};
            const unsigned char* at = at_;
            const std::size_t length = ReadLength(at);
            return std::string_view(reinterpret_cast<const char*>(at), length);
        }
        const_iterator& operator++() {
            if (at_ != nullptr) {
                const std::size_t length = ReadLength(at_);
                at_ += length;
            }
            ++column_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return column_ == other.column_; }

    private:
        friend class RowCells;
        const_iterator(const unsigned char* at, std::size_t column) : at_(at), column_(column) {}
        const unsigned char* at_ = nullptr;  // the length of the current cell
        std::size_t column_ = 0;
    };
    using iterator = const_iterator;
    using value_type = CellText;
    using size_type = std::size_t;

    RowCells() = default;
    RowCells(const RowCells& other);
    RowCells(RowCells&&) noexcept = default;
    RowCells& operator=(const RowCells& other);
    RowCells& operator=(RowCells&&) noexcept = default;
    ~RowCells() = default;

    // A row of the given texts, one per column.
    static RowCells Of(const std::array<std::string_view, kColumnCount>& texts);

    CellText operator[](std::size_t column) const;
    CellRef operator[](std::size_t column) { return CellRef(*this, column); }
    // Sets one cell; text may be a cell of this row.
    void Set(std::size_t column, std::string_view text);

    const_iterator begin() const { return {block_.get(), 0}; }
    const_iterator end() const { return {nullptr, kColumnCount}; }
    static constexpr std::size_t size() { return kColumnCount; }

    bool operator==(const RowCells& other) const;

private:
    // Reads a cell length at at and moves at past it.
    static std::size_t ReadLength(const unsigned char*& at) {
        std::size_t length = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char byte = *at++;
            length |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return length;
        }
    }

    // The bytes the block takes.
    std::size_t BlockSize() const;

    std::unique_ptr<unsigned char[]> block_;
};

struct MemberRow {
    RowCells cells;

    CellRef operator[](Column c) { return cells[c]; }
    CellText operator[](Column c) const { return cells[c]; }
    bool operator==(const MemberRow&) const = default;
};

using MemberTable = std::vector<MemberRow>;

// Column of message slot n (1 to 5).
constexpr Column MessageSlot(int n) {
    return static_cast<Column>(kMSG1 + static_cast<std::size_t>(n - 1));
}

// The sender side of the member lookup: a row belongs to the sender when one whole entry of
// its SN list (a piece ending in a comma, blanks removed) equals the sender's screen name
// key, case ignored. Whole entries only: "Bob" is not the owner of "BigBob,". A name
// without any character but blanks belongs to no row.
class SenderKey {
public:
    explicit SenderKey(std::string_view screen_name);

    bool Matches(const MemberRow& row) const;

private:
    // Returns whether the encoded list holds the key as a whole entry.
    bool InList(std::string_view list) const;

    std::string key_;  // lower-cased, without blanks
    bool ascii_;
};

// The lookups as walks of the whole table: the reference that the index (member_index.h) is
// checked against, and the lookups of a table that has no index. The bot's own lookups are
// those of member_list.h, on the list `lst`, which its index answers.
namespace scan {

// Returns the index of the first row at or after from that belongs to screen_name.
std::optional<std::size_t> FirstRowOfSender(const MemberTable& table, std::string_view screen_name,
                                            std::size_t from = 0);

// Returns the indices of all rows that belong to screen_name, in table order.
std::vector<std::size_t> RowsOfSender(const MemberTable& table, std::string_view screen_name);

// Returns the index of the first row whose handle equals handle without regard to case.
std::optional<std::size_t> RowByHandle(const MemberTable& table, std::string_view handle);

}  // namespace scan

}  // namespace infobot
