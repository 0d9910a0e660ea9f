// CSV and clipboard text of an export table.
#include "uExportFormats.h"
#include "uExportWriters.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vantorly::reports {

// Looks at the first character only, so a text such as "-5" counts too. appendField puts an
// apostrophe before these texts.
bool RunsAsFormula(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

void AppendNumberText(std::string& out, double value, char decimalPoint) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    const std::size_t at = out.size();
    // On a failed conversion nothing is appended.
    out.append(buf, ec == std::errc() ? std::size_t(end - buf) : 0);
    // Starts at the number just written, so points in earlier fields stay as they are.
    if (decimalPoint != '.')
        for (std::size_t i = at; i < out.size(); ++i)
            if (out[i] == '.') out[i] = decimalPoint;
}

namespace {

void appendField(std::string& out, std::string_view text, const TCsvFormat& format) {
    const bool guard = RunsAsFormula(text);
    bool quote = false;
    // Whether a field needs quotes depends on the format: "1,5" is quoted when the comma separates
    // fields, but not when the semicolon does.
    for (const char c : text)
        if (c == format.separator || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    if (!quote) {
        if (guard) out += '\'';
        out.append(text);
        return;
    }
    out += '"';
    // The apostrophe goes inside the quotes, so that it is the first character of the field once
    // the quotes are removed.
    if (guard) out += '\'';
    for (const char c : text) {
        // A quote within the text is doubled: 5" is written as "5""".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Typed cells are written from their value, not from the shown text, and bypass appendField, so a
// negative number gets no apostrophe. Only cells without a usable value fall through to the text.
void appendCell(std::string& out, std::string_view shown, TCellValue value, const TCsvFormat& format) {
    switch (value.type()) {
    case TCellValue::Type::Money: {
        const std::size_t at = out.size();
        value.money().appendText(out);
        if (format.decimalPoint != '.')
            for (std::size_t i = at; i < out.size(); ++i)
                if (out[i] == '.') out[i] = format.decimalPoint;
        return;
    }
    case TCellValue::Type::Number:
        // A level that is no number keeps its text.
        if (!std::isfinite(value.number())) break;
        AppendNumberText(out, value.number(), format.decimalPoint);
        return;
    case TCellValue::Type::Date:
        // A date of 0 is not set and leaves the field empty instead of showing 1899-12-30.
        if (value.date().value != 0) AppendStampText(out, value.date());
        return;
    case TCellValue::Type::Integer:
        out += std::to_string(value.integer());
        return;
    case TCellValue::Type::None:
        break;
    }
    appendField(out, shown, format);
}

void appendRow(std::string& out, const TExportTable& table, std::size_t row, const TCsvFormat& format) {
    for (std::size_t c = 0; c < table.ColumnCount(); ++c) {
        if (c) out += format.separator;
        appendCell(out, table.Text(row, c), table.Value(row, c), format);
    }
    out += format.lineEnd;
}

} // namespace

void AppendCsvHeader(std::string& out, const TExportTable& table, const TCsvFormat& format) {
    // The mark counts only as the very first bytes of a file, so the header has to be appended
    // once, before any row.
    if (format.byteOrderMark) out += "\xEF\xBB\xBF";
    for (std::size_t c = 0; c < table.ColumnCount(); ++c) {
        if (c) out += format.separator;
        appendField(out, table.Columns()[c].caption, format);
    }
    out += format.lineEnd;
}

void AppendCsvRow(std::string& out, const TExportTable& table, std::size_t row, const TCsvFormat& format) {
    appendRow(out, table, row, format);
}

// Builds the whole table in memory from the same header and row functions that the file export
// writes in chunks.
std::string CsvText(const TExportTable& table, const TCsvFormat& format) {
    std::string out;
    AppendCsvHeader(out, table, format);
    for (std::size_t r = 0; r < table.RowCount(); ++r)
        appendRow(out, table, r, format);
    return out;
}

} // namespace vantorly::reports
