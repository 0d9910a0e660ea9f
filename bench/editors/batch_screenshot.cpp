// Grabs the batch-edit dialogs and the add-to-job dialog on the reference
// server's demo data:  batch_screenshot OUTDIR
// The combo dialog twice: as it opens (unit of three items) and with its
// list dropped down after typing; the memo dialog with the first item's
// notes; add to job with a job chosen and a quantity typed.
#include "ScreenshotSupport.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "Stock.AddToJob.h"
#include "Stock.Batch.h"
#include "TestEnvironment.h"
#include "Users.Login.h"
#include "uApplication.h"
#include "uVirtualList.h"
#include "uZubComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListView>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>

using namespace vantorly;

int main(int argc, char** argv) {
    testing::ScreenshotRun run(argc, argv, "batch_screenshot", testing::ScreenshotRun::Server,
                               VANTORLY_SERVER_BIN_DEFAULT);
    if (run.status() != 0) return run.status();
    const QString out = run.out();
    services::Session session(services::Endpoint{"127.0.0.1", run.server().port()});
    if (!testing::SignIn(session)) return 1;
    TOrmStockObjArray general;
    session.StockService->ListStock(TStockStatusSet{ssActive}, stGeneral, general);
    if (general.size() < 3) return 1;
    const TIDDynArray three{general[0].ID, general[1].ID, general[2].ID};

    testing::GrabNextModal(out + "/batch-combo.png");
    TBatch_Stock_Combo::Execute("StockUnit", three, general[0].StockUnit, "Unit", "Unit Batch Edit", nullptr,
                                session);
    // The list drops down once typing starts; the popup is a window of its
    // own, so the dialog and the popup are grabbed one after the other.
    testing::GrabNextModal(out + "/batch-combo-typing.png", [&](QWidget* w) {
        auto* d = static_cast<TBatch_Stock_Combo*>(w);
        d->cb_Combo->lineEdit()->selectAll();
        QTest::keyClicks(d->cb_Combo->lineEdit(), "Me");
        QApplication::processEvents();
        if (QAbstractItemView* list = d->cb_Combo->DropDownList(); list->isVisible())
            testing::SaveGrab(list, out + "/batch-combo-list.png");
    });
    TBatch_Stock_Combo::Execute("Category", three, general[0].Category, "Category", "Category Batch Edit",
                                nullptr, session);
    testing::GrabNextModal(out + "/batch-memo.png");
    TBatch_Stock_Memo::Execute("Notes", three, "Checked on arrival.\nKeep dry.", "Notes", "Notes Batch Edit",
                               nullptr, session);

    testing::GrabNextModal(out + "/add-to-job.png", [](QWidget* w) {
        auto* d = static_cast<Tfrm_Stock_AddToJob*>(w);
        d->vstJobs->SelectNode(1);
        d->fse_Quant->setValue(2);
    });
    Tfrm_Stock_AddToJob::Execute(general[0], nullptr, session);

    // The same dialogs in the dark palette.
    QApplication::setPalette(testing::DarkPalette());
    testing::GrabNextModal(out + "/batch-combo-dark.png");
    TBatch_Stock_Combo::Execute("Supplier", three, general[0].Supplier, "Supplier", "Supplier Batch Edit",
                                nullptr, session);
    testing::GrabNextModal(out + "/add-to-job-dark.png",
                           [](QWidget* w) { static_cast<Tfrm_Stock_AddToJob*>(w)->vstJobs->SelectNode(0); });
    Tfrm_Stock_AddToJob::Execute(general[0], nullptr, session);

    session.Disconnect();
    return 0;
}
