#pragma once
// The pieces the export writers share (not for the layers above).
#include "uExportWriters.h"

#include <string>
#include <string_view>

class QIODevice;

namespace vantorly::reports {

// Whether a spreadsheet would take this text for a formula.
bool RunsAsFormula(std::string_view text);
// The shortest text that reads back as the same double.
void AppendNumberText(std::string& out, double value, char decimalPoint);

void AppendCsvHeader(std::string& out, const TExportTable& table, const TCsvFormat& format);
void AppendCsvRow(std::string& out, const TExportTable& table, std::size_t row, const TCsvFormat& format);

// Writes the workbook into `device`, an open file it can seek in. Returns
// false when cancelled; throws TExportError (with `shownPath`, the name the
// user chose) on failure.
bool WriteXlsx(const TExportTable& table, QIODevice& device, const QString& shownPath,
               TExportProgress* progress);

} // namespace vantorly::reports
