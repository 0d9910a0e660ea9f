#pragma once
// The reorder report from the server's low-stock list: its print preview,
// with "Save as PDF..." and "Export..." (the report's rows as CSV or Excel
// workbook, as any list is exported).
#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Session.h"
#include "uReorderReport.h"
#endif

#include <memory>
#include <vector>

class QWidget;

namespace vantorly {

class TReportPreview;

// The print preview of these groups, dated now; not shown yet.
std::unique_ptr<TReportPreview> ReorderReportPreview(std::vector<reports::TReorderGroup> groups,
                                                     QWidget* parent);

// Asks the server for the items at or below their minimum and opens the
// preview of their reorder report. When the server refuses: "Error loading
// reorder report", and nothing is shown. Returns whether the preview was
// shown.
bool PreviewReorderReport(services::Session& session, QWidget* parent);

} // namespace vantorly
