#pragma once

// The member table `lst`: one row of 14 string cells per member, in table order, and the
// two lookups every command uses to find rows in it.

#include <array>
#include <cstddef>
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

// The header captions of the 14 columns, in column order.
extern const std::array<std::string_view, kColumnCount> kColumnCaptions;

struct MemberRow {
    std::array<std::string, kColumnCount> cells;

    std::string& operator[](Column c) { return cells[c]; }
    const std::string& operator[](Column c) const { return cells[c]; }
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

// Returns the index of the first row at or after from that belongs to screen_name.
std::optional<std::size_t> FirstRowOfSender(const MemberTable& table, std::string_view screen_name,
                                            std::size_t from = 0);

// Returns the indices of all rows that belong to screen_name, in table order.
std::vector<std::size_t> RowsOfSender(const MemberTable& table, std::string_view screen_name);

// Returns the index of the first row whose handle equals handle without regard to case.
std::optional<std::size_t> RowByHandle(const MemberTable& table, std::string_view handle);

}  // namespace infobot
