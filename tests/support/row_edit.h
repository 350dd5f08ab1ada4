#pragma once

// One row of the member table, changed through the table's change calls so that the journal
// sees test set-up like any other change: `EditRow(state.lst, 0)[kURL] = "x";`.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "bot/member_list.h"
#include "support/printers.h"

namespace infobot {

class RowEdit {
public:
    class Cell {
    public:
        Cell(MemberList& list, std::size_t row, Column column)
            : list_(list), row_(row), column_(column) {}
        Cell& operator=(std::string value) {
            list_.SetCell(row_, column_, std::move(value));
            return *this;
        }
        void clear() { *this = std::string(); }
        CellText str() const { return list_[row_][column_]; }
        operator CellText() const { return str(); }                  // NOLINT: reads as the cell
        operator std::string() const { return std::string(str()); }  // NOLINT

        friend bool operator==(const Cell& cell, std::string_view text) {
            return cell.str() == text;
        }
        friend std::ostream& operator<<(std::ostream& out, const Cell& cell) {
            return out << cell.str();
        }

    private:
        MemberList& list_;
        std::size_t row_;
        Column column_;
    };

    RowEdit(MemberList& list, std::size_t row) : list_(list), row_(row) {}
    Cell operator[](Column column) const { return Cell(list_, row_, column); }
    operator const MemberRow&() const { return list_[row_]; }  // NOLINT: reads as the row

private:
    MemberList& list_;
    std::size_t row_;
};

inline RowEdit EditRow(MemberList& list, std::size_t row) { return RowEdit(list, row); }

}  // namespace infobot
