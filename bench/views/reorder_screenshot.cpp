// Pictures of the reorder report over the reference server's demo data: the
// general stock view with "At or Below Minimum" on, and the report's print
// preview:
//   reorder_screenshot OUTDIR
#include "ScreenshotSupport.h"
#include "ServerProcess.h"
#include "TestEnvironment.h"
#include "TestSession.h"

#include "GenStock.Form.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uReorderPrint.h"
#include "uReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QPrintPreviewWidget>

#include <cstdio>

using namespace vantorly;

int main(int argc, char** argv) {
    testing::ScreenshotRun run(argc, argv, "reorder_screenshot",
                               testing::ScreenshotRun::Server | testing::ScreenshotRun::Settings |
                                   testing::ScreenshotRun::LightRows,
                               VANTORLY_SERVER_BIN_DEFAULT);
    // A nonzero status ends the program here, before the output folder, settings or server port of
    // the run are used.
    if (run.status() != 0) return run.status();
    const QString out = run.out();
    TConfig& config = run.config();
    config.ShopName = "Fix-It & Sons";
    config.ShopAddress = "12 Long Street\nCape Town 8001";
    config.ShopPhone = "+27 21 555 0100";
    auto session = testing::SignedInSession(run.server().port());
    if (!session) return 1;

    {
        // The view works on the session by reference, so this block destroys it before the session
        // disconnects below.
        TGenStockForm view(nullptr, *session);
        view.resize(1400, 700);
        view.show();
        view.Reload();
        view.act_StockLowOnly->trigger();
        testing::SaveGrab(&view, out + "/genstock_low_only.png");
    }

    TOrmStockObjArray low;
    // The report fetches its own low-stock list instead of taking the rows filtered in the view; a
    // failed call exits with 1.
    if (!session->StockLedgerService->ListLowStock(low)) return 1;
    auto preview = ReorderReportPreview(reports::ReorderGroups(low), nullptr);
    preview->resize(1000, 1150);
    preview->show();
    // Handling one event can post others, such as layout and then paint, so the queue is drained
    // five times before the width is used.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // Fitting uses the widget's current width, so it follows the resize and show; the new zoom
    // needs its own rounds of events before the grab.
    if (auto* w = preview->findChild<QPrintPreviewWidget*>()) w->fitToWidth();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    testing::SaveGrab(preview.get(), out + "/reorder_preview.png");
    preview->close();
    // Disconnects while the server is still running; stopping it comes last.
    session->Disconnect();
    run.server().stop();
    return 0;
}
