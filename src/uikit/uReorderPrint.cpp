/*
 * Turns a low-stock list into a print preview whose document and export both read one shared copy
 * of the groups. PreviewReorderReport loads the list through CallService, groups it and runs the
 * dialog; ReorderReportPreview builds that dialog from groups it is handed. Rebuilding the preview
 * reads the same groups again and does not ask the server.
 */
#include "uReorderPrint.h"

#include "uJobCardPrint.h"
#include "uListExport.h"
#include "uReportPreview.h"
#include "uServiceAccess.h"

#include "TimeStamp.h"

#include <QAction>

#include <memory>
#include <utility>

namespace vantorly {

std::unique_ptr<TReportPreview> ReorderReportPreview(std::vector<reports::TReorderGroup> groups,
                                                     QWidget* parent) {
    auto held = std::make_shared<const std::vector<reports::TReorderGroup>>(std::move(groups));
    const reports::TShopDetails shop = ConfiguredShopDetails();
    // Taken once, so the printed date and the day in the file name agree even when the document is
    // rebuilt after midnight.
    const std::string now = StampText(DateTimeNowLocal());
    const QString printedOn = QString::fromStdString(now);
    // The file's name carries the day: one report a day is the usual round.
    const QString pdfName =
        QStringLiteral("Reorder Report %1.pdf").arg(QString::fromStdString(now.substr(0, 10)));
    auto preview = std::make_unique<TReportPreview>(
        [held, shop, printedOn] { return reports::BuildReorderReport(*held, shop, printedOn); },
        QStringLiteral("Reorder Report"), pdfName, parent);
    // A plain pointer for the export's parent window: the action belongs to the preview, so its
    // lambda cannot outlive it.
    TReportPreview* shown = preview.get();
    QAction* exportRows =
        preview->AddCommand("act_ReorderExport", QStringLiteral("Export..."), [held, shown] {
            ExportRows(reports::ReorderTable(*held), QStringLiteral("Reorder Report"), shown);
        });
    exportRows->setToolTip(QStringLiteral("Export the report's rows as CSV or Excel workbook"));
    return preview;
}

bool PreviewReorderReport(services::Session& session, QWidget* parent) {
    TOrmStockObjArray low;
    if (!CallService([&] { return Need(session.StockLedgerService).ListLowStock(low); },
                     QStringLiteral("Error loading reorder report"), parent))
        return false;
    ReorderReportPreview(reports::ReorderGroups(low), parent)->exec();
    return true;
}

} // namespace vantorly
