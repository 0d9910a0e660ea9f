#pragma once
// A list as it goes out of the program (a CSV file, a workbook, the
// clipboard): its columns and its rows of cells, taken from what the list
// showed, without widgets. Every cell keeps the text the list showed; money,
// quantities, dates and IDs also keep their typed value, so that a
// spreadsheet gets numbers and dates it can add up and sort.
#include "Currency.h"
#include "TimeStamp.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantorly::reports {

// What a column holds, as far as a spreadsheet cares.
enum class TCellKind : std::uint8_t { Text, Money, Quantity, Date, Id };

// The typed value of a cell, or none (the cell is its text).
class TCellValue {
public:
    enum class Type : std::uint8_t { None, Money, Number, Date, Integer };

    constexpr TCellValue() = default;
    static constexpr TCellValue Money(Currency value) { return TCellValue(Type::Money, value.raw()); }
    // A quantity or level, as stored.
    static TCellValue Number(double value) {
        TCellValue v;
        v.type_ = Type::Number;
        v.number_ = value;
        return v;
    }
    // A local date-time; 0 is a date that is not set (written as an empty cell).
    static TCellValue Date(TDateTime value) {
        TCellValue v;
        v.type_ = Type::Date;
        v.number_ = value.value;
        return v;
    }
    static constexpr TCellValue Integer(std::int64_t value) { return TCellValue(Type::Integer, value); }

    constexpr Type type() const { return type_; }
    Currency money() const { return Currency::fromRaw(integer_); }
    double number() const { return number_; }
    TDateTime date() const { return TDateTime{number_}; }
    std::int64_t integer() const { return integer_; }

private:
    constexpr TCellValue(Type type, std::int64_t i) : type_(type), integer_(i) {}
    Type type_ = Type::None;
    union {
        std::int64_t integer_ = 0;
        double number_;
    };
};

struct TExportColumn {
    std::string caption; // UTF-8
    int width = 0;       // in pixels, as the list showed it; 0: the writer's default
    TCellKind kind = TCellKind::Text;
};

class TExportTable {
public:
    // `name` is the list's name, used for the workbook's sheet.
    TExportTable(std::string name, std::vector<TExportColumn> columns);

    const std::string& Name() const { return name_; }
    const std::vector<TExportColumn>& Columns() const { return columns_; }
    std::size_t ColumnCount() const { return columns_.size(); }
    std::size_t RowCount() const { return rows_; }

    // Room for this many rows and about this many bytes of text.
    void Reserve(std::size_t rows, std::size_t textBytes = 0);
    // A row is its cells in column order, then EndRow; cells missing at
    // EndRow are empty, cells beyond the last column are dropped.
    void AddCell(std::string_view shownText, TCellValue value = {});
    void EndRow();

    std::string_view Text(std::size_t row, std::size_t column) const {
        const Cell& c = cells_[row * columns_.size() + column];
        return std::string_view(chars_).substr(c.textAt, c.textLength);
    }
    TCellValue Value(std::size_t row, std::size_t column) const {
        return cells_[row * columns_.size() + column].value;
    }

private:
    struct Cell {
        std::size_t textAt;
        std::size_t textLength;
        TCellValue value;
    };
    std::string name_;
    std::vector<TExportColumn> columns_;
    std::vector<Cell> cells_;
    std::string chars_; // the texts of every cell, one after the other
    std::size_t rows_ = 0;
    std::size_t inRow_ = 0; // cells of the row being added
};

// A worksheet name Excel accepts, from a list's name: the characters
// [ ] : * ? / \ become blanks, apostrophes at either end and surrounding
// blanks go, at most 31 characters; "Sheet1" when nothing is left, and
// "History" (reserved by Excel) becomes "History list".
std::string SheetName(std::string_view listName);

} // namespace vantorly::reports
