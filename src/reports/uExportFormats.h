#pragma once
// The pieces the export writers share (not for the layers above).
#include "uExportWriters.h"

#include <string>
#include <string_view>

namespace vantorly::reports {

// Whether a spreadsheet would take this text for a formula.
bool RunsAsFormula(std::string_view text);
// The shortest text that reads back as the same double.
void AppendNumberText(std::string& out, double value, char decimalPoint);

void AppendCsvHeader(std::string& out, const TExportTable& table, const TCsvFormat& format);
void AppendCsvRow(std::string& out, const TExportTable& table, std::size_t row, const TCsvFormat& format);

// Writes the workbook to `path` (UTF-8 file name), its scratch files in
// `scratchDir`. Returns false when cancelled; throws TExportError (with
// `shownPath`, the name the user chose) on failure.
bool WriteXlsx(const TExportTable& table, const std::string& path, const std::string& scratchDir,
               const QString& shownPath, TExportProgress* progress);

} // namespace vantorly::reports
