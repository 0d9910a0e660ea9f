// The Excel workbook of an export table, through libxlsxwriter: one sheet,
// a bold and frozen header row with an auto filter, the list's column widths,
// numbers and dates as typed cells and every text as a string cell (never a
// formula, whatever it starts with).
#include "uExportFormats.h"

#include <QString>

#include <xlsxwriter.h>

#include <cmath>
#include <memory>
#include <string>

namespace vantorly::reports {

namespace {

// Excel's limits: rows per sheet, characters (UTF-16 units) per cell.
constexpr std::size_t MaxRows = 1'048'576;
constexpr std::size_t MaxCellCharacters = 32'767;
// The dates a workbook can hold: 1900-01-01 to 9999-12-31 (serial days).
constexpr double FirstExcelDay = 2;
constexpr double LastExcelDay = 2'958'466;

QString reason(lxw_error error) { return QString::fromUtf8(lxw_strerror(error)); }

[[noreturn]] void fail(const QString& shownPath, const QString& why) {
    throw TExportError(QStringLiteral("Cannot write \"%1\": %2").arg(shownPath, why).toStdString());
}

// Characters as Excel counts them, in UTF-16 units: a character beyond the
// basic plane counts twice. The library's own check counts code points, which
// is never more.
std::size_t unitsOf(unsigned char lead) { return lead >= 0xF0 ? 2 : (lead & 0xC0) == 0x80 ? 0 : 1; }

// The longest start of a text of at most `limit` units, cut at a character's
// boundary.
std::string_view firstUnits(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t n = unitsOf(static_cast<unsigned char>(text[i]));
        if (n == 0) continue;
        if (units + n > limit) return text.substr(0, i);
        units += n;
    }
    return text;
}

std::size_t unitCount(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        n += unitsOf(static_cast<unsigned char>(c));
    return n;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A workbook's strings carry characters XML cannot hold as "_xHHHH_" (the
// library writes a CR as "_x000D_"), which Excel turns back into the
// character. A text that holds such a sequence itself keeps it by escaping
// its underscore ("_x005F_"), so that it reads back as written.
void appendCellString(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && isHex(text[i + 2]) &&
            isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_')
            out += "_x005F";
        out += text[i];
    }
}

struct WorkbookCloser {
    lxw_workbook* workbook;
    bool closed = false;
    ~WorkbookCloser() {
        if (!closed) lxw_workbook_free(workbook); // nothing written
    }
};

} // namespace

bool WriteXlsx(const TExportTable& table, const std::string& path, const std::string& scratchDir,
               const QString& shownPath, TExportProgress* progress) {
    if (table.RowCount() + 1 > MaxRows)
        fail(shownPath, QStringLiteral("a workbook sheet holds at most %1 rows, the list has %2")
                            .arg(MaxRows - 1)
                            .arg(table.RowCount()));
    std::string tmp = scratchDir;
    lxw_workbook_options options{};
    // Rows go to the file as they are written: 100 000 rows need neither the
    // memory of a shared string table nor the time to build it.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    if (!workbook) fail(shownPath, QStringLiteral("the workbook could not be created"));
    WorkbookCloser closer{workbook};

    const std::string sheetName = SheetName(table.Name());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.c_str());
    if (!sheet) fail(shownPath, QStringLiteral("the sheet could not be added"));

    lxw_format* header = workbook_add_format(workbook);
    format_set_bold(header);
    lxw_format* money = workbook_add_format(workbook);
    format_set_num_format(money, "#,##0.00");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd hh:mm:ss");
    lxw_format* integer = workbook_add_format(workbook);
    format_set_num_format(integer, "0");

    const std::size_t columns = table.ColumnCount();
    if (columns > LXW_COL_MAX) fail(shownPath, QStringLiteral("a workbook sheet holds at most 16384 columns"));
    for (std::size_t c = 0; c < columns; ++c) {
        const int width = table.Columns()[c].width;
        if (width > 0) worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c), std::uint32_t(width), nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    if (columns > 0) worksheet_autofilter(sheet, 0, 0, lxw_row_t(table.RowCount()), lxw_col_t(columns - 1));

    auto check = [&](lxw_error error) {
        if (error != LXW_NO_ERROR) fail(shownPath, reason(error));
    };
    std::string cell;
    auto writeText = [&](lxw_row_t row, lxw_col_t col, std::string_view text, lxw_format* format) {
        if (text.empty()) return;
        // A text longer than a cell holds is cut at the cell's limit (its
        // escapes counted in).
        std::size_t limit = MaxCellCharacters;
        for (;;) {
            cell.clear();
            appendCellString(cell, firstUnits(text, limit));
            const std::size_t n = cell.size() <= MaxCellCharacters ? cell.size() : unitCount(cell);
            if (n <= MaxCellCharacters) break;
            limit -= n - MaxCellCharacters;
        }
        check(worksheet_write_string(sheet, row, col, cell.c_str(), format));
    };

    for (std::size_t c = 0; c < columns; ++c)
        writeText(0, lxw_col_t(c), table.Columns()[c].caption, header);

    std::string scratch;
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        if (progress && (r & 1023) == 0) {
            if (progress->cancel.load(std::memory_order_relaxed)) return false;
            progress->rowsDone.store(r, std::memory_order_relaxed);
        }
        const lxw_row_t row = lxw_row_t(r + 1);
        for (std::size_t c = 0; c < columns; ++c) {
            const lxw_col_t col = lxw_col_t(c);
            const TCellValue value = table.Value(r, c);
            switch (value.type()) {
            case TCellValue::Type::Money:
                check(worksheet_write_number(sheet, row, col, double(value.money().raw()) / Currency::Scale, money));
                continue;
            case TCellValue::Type::Number:
                if (!std::isfinite(value.number())) break; // a level that is no number keeps its text
                check(worksheet_write_number(sheet, row, col, value.number(), nullptr));
                continue;
            case TCellValue::Type::Date: {
                const double days = value.date().value;
                if (days == 0) continue; // not set
                if (days < FirstExcelDay || days >= LastExcelDay) {
                    // Before 1900 or after 9999: no date cell can hold it.
                    scratch.clear();
                    AppendStampText(scratch, value.date());
                    writeText(row, col, scratch, nullptr);
                    continue;
                }
                const DateTimeParts p = DecodeDateTime(value.date());
                lxw_datetime dt{p.year, p.month, p.day, p.hour, p.minute, p.second + p.millisecond / 1000.0};
                check(worksheet_write_datetime(sheet, row, col, &dt, date));
                continue;
            }
            case TCellValue::Type::Integer:
                check(worksheet_write_number(sheet, row, col, double(value.integer()), integer));
                continue;
            case TCellValue::Type::None:
                break;
            }
            writeText(row, col, table.Text(r, c), nullptr);
        }
    }
    if (progress) {
        if (progress->cancel.load()) return false;
        progress->rowsDone.store(table.RowCount());
    }
    closer.closed = true;
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) fail(shownPath, reason(closed));
    return true;
}

} // namespace vantorly::reports
