// Grabs the stock history window of a demo general item after it was booked
// on a demo job twice, one line returned, and booked on a demo site, over the
// reference server's demo data; for looking at:
//   stockhistory_screenshot OUTDIR
#include "ScreenshotSupport.h"
#include "ServerProcess.h"
#include "Stock.History.h"
#include "TestEnvironment.h"
#include "TestSession.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uProgramState.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace vantorly;

int main(int argc, char** argv) {
    testing::ScreenshotRun run(argc, argv, "stockhistory_screenshot",
                               testing::ScreenshotRun::Server | testing::ScreenshotRun::Settings |
                                   testing::ScreenshotRun::LightRows,
                               VANTORLY_SERVER_BIN_DEFAULT);
    if (run.status() != 0) return run.status();
    const QString out = run.out();
    services::Session session(services::Endpoint{"127.0.0.1", run.server().port()});
    if (!testing::SignIn(session)) return 1;

    TOrmStockObjArray stock;
    TOrmJobObjArray jobs;
    TOrmSiteObjArray sites;
    // Each list call must succeed and give at least one row, or the run ends with 1 here; the
    // calls to front() below rely on that.
    if (!session.StockService->ListStock(TStockStatusSet{ssActive}, stGeneral, stock) || stock.empty() ||
        !session.JobService->ListJobsByStatus(TJobStatusSet{jsActive}, jobs) || jobs.empty() ||
        !session.SiteService->ListSites(true, sites) || sites.empty()) {
        std::fprintf(stderr, "no demo item, job or site\n");
        return 1;
    }
    // A reference into the list, used until the window closes, so stock must not be changed or
    // refilled after this.
    const TOrmStock& item = stock.front();
    TOrmJobItem line;
    line.JobID = jobs.front().ID;
    line.StockID = item.ID;
    line.Description = item.Descr;
    line.Quantity = 2;
    session.JobItemService->CreateJobItem(line);
    line.Quantity = 1;
    session.JobItemService->CreateJobItem(line);
    // The lines are read back so that ReturnJobItem gets a record as the server lists it, not the
    // local one, whose quantity is 1 by now.
    TOrmJobItemObjArray lines;
    session.JobItemService->ListJobItems({line.JobID}, lines);
    // Quantity 2 picks the first booking and passes over the second, which has 1. The break keeps
    // it to one return even if the job holds more such lines.
    for (const TOrmJobItem& l : lines)
        if (l.StockID == item.ID && l.Quantity == 2) {
            session.JobItemService->ReturnJobItem(l);
            break;
        }
    TOrmSiteItem siteLine;
    siteLine.SiteID = sites.front().ID;
    siteLine.StockID = item.ID;
    siteLine.Description = item.Descr;
    siteLine.Quantity = 1;
    session.SiteItemService->CreateSiteItem(siteLine);

    // Set before Execute, which holds up main while its modal window is open: the timer fires
    // inside that window's event loop, saves the picture and rejects the dialog, so that Execute
    // can return. If no modal QDialog is active after the 300 ms, nothing is saved or closed.
    QTimer::singleShot(300, qApp, [out] {
        if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            testing::SaveGrab(w, out + "/stock-history.png");
            w->reject();
        }
    });
    TStockHistoryMain::Execute(item, nullptr, session);
    session.Disconnect();
    return 0;
}
