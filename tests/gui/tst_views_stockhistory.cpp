// The stock history window. Against the reference server: an item booked on
// two job lines, one returned, and booked on a site; the window opened from
// the stock view's popup inside the main window lists the moves newest first
// with a running level that ends at the item's level, and a double click on
// a job row (Enter on a site row) shows that job (site) selected on its page;
// an item that does not exist has an empty history. Over fakes: a failing
// ledger call says so, and levels that are not numbers show as stored.
#include "GuiTest.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "tst_stock_fakes.h"
#include "tst_views_fakes.h"

#include "GenStock.Form.h"
#include "Jobs.Form.h"
#include "Main.Form.h"
#include "SerStock.Form.h"
#include "Sites.Form.h"
#include "Stock.History.h"
#include "uConfig.h"
#include "uVirtualList.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>

#include <cmath>
#include <limits>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::ServerProcess;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

// A ledger whose answers the test sets.
struct FakeLedgerService : IStockLedgerService {
    bool listOk = true;
    TOrmStockMoveObjArray moves;
    bool ListStockMoves(std::int64_t, TOrmStockMoveObjArray& data) override {
        if (!listOk) return false;
        data = moves;
        return true;
    }
    bool ListLowStock(TOrmStockObjArray&) override { return false; }
};

TOrmStockMove move(TID id, double change, double after, const char* reason) {
    TOrmStockMove m;
    m.ID = id;
    m.StockID = 1;
    m.Change = change;
    m.LevelAfter = after;
    m.Reason = reason;
    return m;
}

QPoint rowCentre(TVirtualList* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

// What a history window showed, row by row in list order.
struct Shown {
    QStringList reasons, changes, levels, sources;
    std::vector<TOrmStockMove> rows; // copies: the window's records go with it
    QString level, note, title;
    bool seen = false;
};

Shown look(TStockHistoryMain* w) {
    Shown s;
    s.seen = true;
    TVirtualList* list = w->vstStockHistory;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const int node = list->NodeOfRow(row);
        s.rows.push_back(w->ListView()->Pane().Record(node)->Move);
        s.reasons << list->CellText(row, 1);
        s.changes << list->CellText(row, 2);
        s.levels << list->CellText(row, 3);
        s.sources << list->CellText(row, 4);
    }
    s.level = w->ListView()->PanelText(1);
    s.note = w->ListView()->PanelText(2);
    s.title = w->windowTitle();
    return s;
}

} // namespace

class tst_views_stockhistory : public QObject {
    Q_OBJECT
    std::unique_ptr<TConfig> config_;
    std::unique_ptr<ServerProcess> server_;

private slots:
    void initTestCase() {
        config_ = UseSettingsIn(vantorly::testing::guiEnvironment()->scratch() + "/settings");
    }
    void cleanupTestCase() {
        SetConfig(nullptr);
        if (server_) server_->stop();
    }

    void overTheServerFromThePopup() {
        server_ = std::make_unique<ServerProcess>(vantorly::testing::guiEnvironment()->scratch() + "/server");
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        auto session = vantorly::testing::SignedInSession(server_->port());
        QVERIFY(session);

        TOrmStock item;
        item.StockType = stGeneral;
        item.Status = ssActive;
        item.Descr = "History test cable";
        item.ModelNo = "HIST-1";
        item.LevelCurr = 10;
        const TID stockID = session->StockService->CreateStock(item);
        QVERIFY(stockID > 0);
        TOrmJob j;
        j.AccNo = "HIST";
        j.Surname = "Ledger";
        j.FaultDescr = "stock history test";
        const TID jobID = session->JobService->CreateJob(j);
        QVERIFY(jobID > 0);
        TOrmJobItem line;
        line.JobID = jobID;
        line.StockID = stockID;
        line.Description = item.Descr;
        line.Quantity = 3;
        QVERIFY(session->JobItemService->CreateJobItem(line)); // 10 -> 7
        line.Quantity = 2;
        QVERIFY(session->JobItemService->CreateJobItem(line)); // 7 -> 5
        TOrmJobItemObjArray lines;
        QVERIFY(session->JobItemService->ListJobItems({jobID}, lines));
        QCOMPARE(lines.size(), std::size_t(2));
        const auto first =
            std::find_if(lines.begin(), lines.end(), [](const TOrmJobItem& l) { return l.Quantity == 3; });
        QVERIFY(first != lines.end());
        QVERIFY(session->JobItemService->ReturnJobItem(*first)); // 5 -> 8
        TOrmSite site;
        site.Name = "North Depot";
        site.IsActive = true;
        const TID siteID = session->SiteService->CreateSite(site);
        QVERIFY(siteID > 0);
        TOrmSiteItem siteLine;
        siteLine.SiteID = siteID;
        siteLine.StockID = stockID;
        siteLine.Description = item.Descr;
        siteLine.Quantity = 1;
        QVERIFY(session->SiteItemService->CreateSiteItem(siteLine) > 0); // 8 -> 7
        TOrmStock now;
        QVERIFY(session->StockService->ReadStock(stockID, now));
        QCOMPARE(now.LevelCurr, 7.0);

        // Any message box is recorded instead of shown ("Job 12 is not
        // listed" would otherwise wait for an answer).
        vantorly::testing::MessageRecorder messages;
        // The main window over this session's real views; it deletes the
        // settings object it closes with, so it gets one of its own.
        const QString windowSettings = vantorly::testing::guiEnvironment()->scratch() + "/window/";
        QDir().mkpath(windowSettings);
        SetConfig(new TConfig(windowSettings, QStringLiteral("Config.json")));
        services::TheSession().CurrentUser = std::make_unique<TOrmUser>(*session->CurrentUser);
        services::Session* s = session.get();
        auto form = std::make_unique<TMainForm>([s](TTabView v, QWidget* page) -> TViewForm* {
            switch (v) {
            case TTabView::Jobs:
                return new TJobsForm(page, *s);
            case TTabView::GenStock:
                return new TGenStockForm(page, *s);
            case TTabView::Sites:
                return new TSitesForm(page, *s);
            default:
                return nullptr;
            }
        });
        form->resize(1400, 900);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto* pages = form->findChild<QTabWidget*>("PageControl1");
        pages->setCurrentIndex(int(TTabView::GenStock));
        auto* stockView = static_cast<TStockForm*>(GenStockForm);
        auto* jobsView = static_cast<TJobsForm*>(JobsForm);
        auto* sitesView = static_cast<TSitesForm*>(SitesForm);
        const int node = stockView->StockList().FindNode(stockID);
        QVERIFY(node >= 0);

        // Enabled with exactly one item selected, by the popup's rule.
        TVirtualList* stockList = stockView->vstStock;
        stockList->ClearSelectionNodes();
        stockView->vstStockGetPopupMenu(stockList->mapToGlobal(QPoint(5, 5)));
        QVERIFY(!stockView->act_StockHistory->isEnabled());
        stockView->pum_Stock->close();
        stockList->SelectNode(node);
        stockList->SetFocusedNode(node);
        stockView->vstStockGetPopupMenu(stockList->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY(stockView->pum_Stock->isVisible());
        QVERIFY(stockView->act_StockHistory->isEnabled());

        Shown shown;
        whenModal<TStockHistoryMain>([&](TStockHistoryMain* w) {
            shown = look(w);
            // The second booking on the job (Change -2).
            const int row = int(shown.changes.indexOf("-2"));
            if (row < 0) return;
            TVirtualList* list = w->vstStockHistory;
            DoubleClick(list->viewport(), rowCentre(list, row));
        });
        QMenu* menu = stockView->pum_Stock;
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(stockView->act_StockHistory).center());

        QVERIFY(shown.seen);
        QCOMPARE(shown.title, QString("Stock History - History test cable"));
        QCOMPARE(shown.reasons, (QStringList{"Booked on site", "Returned from job", "Booked on job",
                                             "Booked on job", "Opening level"}));
        QCOMPARE(shown.changes, (QStringList{"-1", "+3", "-2", "-3", "+10"}));
        QCOMPARE(shown.levels, (QStringList{"7", "8", "5", "7", "10"}));
        const QString job = QStringLiteral("Job %1").arg(jobID);
        QCOMPARE(shown.sources, (QStringList{"North Depot", job, job, job, ""}));
        // The running level: the top row is the item's level now, each row
        // the one below it plus its change, and the bottom one starts from 0.
        QCOMPARE(shown.rows.front().LevelAfter, now.LevelCurr);
        for (std::size_t i = 0; i + 1 < shown.rows.size(); ++i)
            QCOMPARE(shown.rows[i].LevelAfter, shown.rows[i + 1].LevelAfter + shown.rows[i].Change);
        QCOMPARE(shown.rows.back().LevelAfter, shown.rows.back().Change);
        QCOMPARE(shown.level, QString("Level = 7"));
        QCOMPARE(shown.note, QString());

        // The double click went to the Jobs page with the job selected.
        QCOMPARE(pages->currentIndex(), int(TTabView::Jobs));
        QCOMPARE(jobsView->RememberedJobID(), jobID);
        QCOMPARE(jobsView->CurrentID(), jobID);
        QCOMPARE(jobsView->vstJobs->SelectedCount(), 1);
        const auto* selected = static_cast<const TOrmJob*>(jobsView->vstJobs->SelectedRecord());
        QVERIFY(selected && selected->ID == jobID);

        // Enter on the site row shows the site on the Sites page.
        pages->setCurrentIndex(int(TTabView::GenStock));
        const int again = stockView->StockList().FindNode(stockID);
        QVERIFY(again >= 0);
        stockList->ClearSelectionNodes();
        stockList->SelectNode(again);
        bool siteSeen = false;
        whenModal<TStockHistoryMain>([&](TStockHistoryMain* w) {
            TVirtualList* list = w->vstStockHistory;
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w)) return;
            list->setFocus();
            list->ClearSelectionNodes();
            list->SelectNode(list->NodeOfRow(0)); // newest first: the site booking
            siteSeen = w->ListView()->Pane().SelectedRecord()->Move.SiteID == siteID;
            QTest::keyClick(list, Qt::Key_Return);
        });
        stockView->act_StockHistory->trigger();
        QVERIFY(siteSeen);
        QCOMPARE(pages->currentIndex(), int(TTabView::Sites));
        QCOMPARE(sitesView->RememberedSiteID(), siteID);

        QCOMPARE(messages.texts, QStringList());

        // An item that does not exist: an empty list, no message.
        TOrmStock missing;
        missing.ID = 987654;
        Shown none;
        whenModal<TStockHistoryMain>([&](TStockHistoryMain* w) { none = look(w); });
        QVERIFY(!TStockHistoryMain::Execute(missing, nullptr, *session));
        QVERIFY(none.seen);
        QCOMPARE(none.reasons.size(), 0);
        QCOMPARE(messages.texts, QStringList());

        form->close();
        form.reset();
        SetConfig(config_.get());
        session->Disconnect();
    }

    // Both stock views carry the action on their tool bars, following the
    // selection as the popup's rule has it.
    void onBothToolBars() {
        for (bool serial : {false, true}) {
            FakeStockSession fake;
            fake.stock->stock = {stockItem(1, serial ? stSerialized : stGeneral, 4, 0),
                                 stockItem(2, serial ? stSerialized : stGeneral, 5, 0)};
            std::unique_ptr<TStockForm> form;
            if (serial)
                form = std::make_unique<TSerStockForm>(nullptr, fake.session);
            else
                form = std::make_unique<TGenStockForm>(nullptr, fake.session);
            form->Reload();
            auto* button = form->findChild<QToolButton*>("tb_StockHistory");
            QVERIFY(button);
            QCOMPARE(button->defaultAction(), form->act_StockHistory);
            form->vstStock->ClearSelectionNodes();
            form->vstStock->SelectNode(0);
            QVERIFY(form->act_StockHistory->isEnabled());
            form->vstStock->SelectNode(1); // two items
            QVERIFY(!form->act_StockHistory->isEnabled());
        }
    }

    void failingLedgerSaysSo() {
        FakeStockSession fake;
        auto ledger = std::make_shared<FakeLedgerService>();
        ledger->listOk = false;
        ledger->moves = {move(1, 4, 4, "Opening level")};
        fake.session.StockLedgerService = ledger;
        QString said;
        Shown shown;
        whenModal<QMessageBox>([&](QMessageBox* box) { said = box->text(); });
        whenModal<TStockHistoryMain>([&](TStockHistoryMain* w) { shown = look(w); });
        TStockHistoryMain::Execute(stockItem(1, stGeneral, 4, 0), nullptr, fake.session);
        QCOMPARE(said, QString("Error loading stock history"));
        QVERIFY(shown.seen);
        QCOMPARE(shown.reasons.size(), 0);
    }

    // Levels that are not numbers are shown as stored, never as 0, and a
    // level the history does not end at is said.
    void levelsShownAsStored() {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        FakeStockSession fake;
        auto ledger = std::make_shared<FakeLedgerService>();
        ledger->moves = {move(3, -inf, -inf, "Batch edit"), move(2, inf, inf, "Stock editor"),
                         move(1, 2.5, 2.5, "Opening level")};
        fake.session.StockLedgerService = ledger;
        fake.stock->stored = {stockItem(1, stGeneral, nan, 0)};
        Shown shown;
        whenModal<TStockHistoryMain>([&](TStockHistoryMain* w) { shown = look(w); });
        TStockHistoryMain::Execute(stockItem(1, stGeneral, 2.5, 0), nullptr, fake.session);
        QVERIFY(shown.seen);
        QCOMPARE(shown.changes, (QStringList{"-INF", "INF", "+2.5"}));
        QCOMPARE(shown.levels, (QStringList{"-INF", "INF", "2.5"}));
        QCOMPARE(shown.level, QString("Level = NAN")); // as the server holds it now
        QCOMPARE(shown.note, QString("The history ends at -INF"));
    }
};

VANTORLY_GUI_TEST_MAIN(tst_views_stockhistory)
#include "tst_views_stockhistory.moc"
