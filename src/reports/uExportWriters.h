#pragma once
// The ways a list goes out: CSV (RFC 4180, UTF-8 with a byte-order mark,
// CRLF; or the semicolon form with decimal commas for locales that use
// them), an Excel workbook (written by uExportXlsx.cpp, the zip of its
// parts with the sheet deflated as it is made), and tab-separated text for
// the clipboard.
//
// Typed cells are written as values, not as the list's texts: money as its
// exact amount (up to four decimals, no thousands separators), quantities as
// stored, IDs as integers, dates as dates ("YYYY-MM-DD hh:mm:ss" in text
// forms), a date that is not set as an empty cell. A text cell that a
// spreadsheet would run as a formula (starting with = + - @, a tab or CR) is
// written so that none does.
//
// Files are written under a temporary name beside the target and renamed at
// the end: a cancelled or failed export leaves the target as it was.
#include "uExportTable.h"

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>

class QString;

namespace vantorly::reports {

enum class TExportFormat { Csv, CsvSemicolon, Xlsx };

struct TCsvFormat {
    char separator = ',';
    char decimalPoint = '.';
    bool byteOrderMark = true;
    const char* lineEnd = "\r\n";

    static TCsvFormat Comma() { return {}; }
    // For locales whose decimal separator is a comma.
    static TCsvFormat Semicolon() { return {';', ',', true, "\r\n"}; }
    // Tab-separated, for pasting into a spreadsheet: no byte-order mark, LF
    // line ends (the clipboard turns them into the platform's own).
    static TCsvFormat Clipboard(char decimalPoint = '.') { return {'\t', decimalPoint, false, "\n"}; }
};

// The whole table as text: the captions as header line, then every row.
std::string CsvText(const TExportTable& table, const TCsvFormat& format);

// A worker's link to the one who waits for it: the rows written so far, and
// a request to stop.
struct TExportProgress {
    std::atomic<std::size_t> rowsDone{0};
    std::atomic<bool> cancel{false};
};

// A file that could not be written; what() names the path and the reason.
class TExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TExportResult { Written, Cancelled };

// Writes the table to `path` in the format. Safe to run on a worker thread
// while the table is not changed. Throws TExportError on failure; either
// way, and on Cancelled, nothing is left under `path` but what was there.
TExportResult ExportTable(const TExportTable& table, const QString& path, TExportFormat format,
                          TExportProgress* progress = nullptr);

} // namespace vantorly::reports
