// Times the general stock view against the reference server filled with bulk
// data: the reload (the stock call and the document call to the painted
// list), a filter keystroke, a three-key sort and a change of the selected
// item, each including the repaint; the peak memory of each reload on its own
// and of the whole run.
//   stock_view_bench [N]   (N general stock items; default 100000)
#include "GenStock.Form.h"
#include "ProcessTuning.h"
#include "ViewBenchSupport.h"
#include "Users.Login.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uFilterStrip.h"
#include "uProgram.h"
#include "uVirtualList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vantorly;

using namespace vantorly::bench;

int main(int argc, char** argv) {
    process::UseHugePagesForLargeBuffers(argv); // as the program runs
    process::KeepLargeBuffersOutOfTheHeap();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir dir;
    TConfig config(dir.path() + "/", "Config.json");
    SetConfig(&config);
    SetRowColours(false);

    QProcess server;
    double seedingSeconds = 0;
    const int port = startBulkServer(server, dir.path() + "/bulk.sqlite", n, seedingSeconds);
    if (port == 0) return 1;
    std::printf("server seeded with %d stock items in %.1f s\n", n, seedingSeconds);

    {
        services::Session session(services::Endpoint{"127.0.0.1", port});
        if (!logInAsAdmin(session)) return 1;
        const long rssBefore = peakRssMiB();
        TGenStockForm form(nullptr, session);
        form.resize(1600, 1000);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) return 1;
        TVirtualList* stock = form.vstStock;

        // Active general stock: the N bulk items and the demo's.
        std::vector<double> reloads;
        std::vector<long> peaks; // KiB, each reload's own
        for (int i = 0; i < 3; ++i) {
            const bool reset = resetPeak();
            reloads.push_back(timed([&] { form.Reload(); }, stock));
            peaks.push_back(reset ? peakSinceResetKiB() : -1);
            std::printf("  reload %d: %.0f ms, peak memory of this reload %.1f MiB, so far %ld MiB\n", i + 1,
                        reloads.back(), double(peaks.back()) / 1024, peakRssMiB());
        }
        std::printf("loaded: %d stock items, %d documents\n", stock->NodeCount(), form.vstDocs->NodeCount());
        std::printf("reload (calls to painted list): first %.0f ms, median of 3 %.0f ms\n", reloads[0],
                    median(reloads));
        // Filter keystrokes: "ITEM 12" narrows step by step; then back.
        std::vector<double> keys;
        for (QChar c : QString("item 12"))
            keys.push_back(timed([&] { QTest::keyClick(form.pnl_Filter->edt_Filter, c.toLatin1()); }, stock));
        std::printf("  shown after \"item 12\": %d\n", stock->VisibleCount());
        for (int i = 0; i < 7; ++i)
            keys.push_back(
                timed([&] { QTest::keyClick(form.pnl_Filter->edt_Filter, Qt::Key_Backspace); }, stock));
        std::printf("filter keystroke: median %.1f ms, worst %.1f ms (%zu keystrokes)\n", median(keys),
                    *std::max_element(keys.begin(), keys.end()), keys.size());

        // Three-key sort by header clicks: Category, then Ctrl+Level, Ctrl+Description.
        QHeaderView* h = stock->header();
        auto click = [&](int column, Qt::KeyboardModifiers mods) {
            const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
            return timed([&] { QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, at); }, stock);
        };
        const double k1 = click(1, Qt::NoModifier);
        const double k2 = click(7, Qt::ControlModifier);
        const double k3 = click(4, Qt::ControlModifier);
        const double k3again = click(4, Qt::ControlModifier); // descending: still three keys
        {
            std::vector<double> alone;
            for (int i = 0; i < 5; ++i) {
                QElapsedTimer t;
                t.start();
                form.StockList().Sort(); // the same three keys again, without the click and the paint
                alone.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::printf("  three-key sort of the rows alone: median of 5 %.0f ms\n", median(alone));
        }
        std::printf(
            "sort: 1 key %.0f ms, 2 keys %.0f ms, 3 keys %.0f ms, 3 keys (third descending) %.0f ms\n", k1,
            k2, k3, k3again);

        // Selection change: click other rows; the documents are filtered anew.
        std::vector<double> selections;
        stock->scrollToTop();
        for (int row = 1; row < 12; ++row) {
            const QPoint at = stock->visualRect(stock->model()->index(row, 0)).center();
            selections.push_back(timed(
                [&] { QTest::mouseClick(stock->viewport(), Qt::LeftButton, Qt::NoModifier, at); }, stock));
            if (form.CurrentStockID() != form.StockList().Record(stock->NodeOfRow(row))->ID)
                std::printf("  row %d: the click did not select its item\n", row);
        }
        std::printf("selection change: median %.1f ms, worst %.1f ms (%s)\n", median(selections),
                    *std::max_element(selections.begin(), selections.end()),
                    form.PanelText(1).toUtf8().constData());
        std::printf("peak memory: %ld MiB (%ld MiB before the view)\n", peakRssMiB(), rssBefore);
        {
            // After the peak: the two calls alone, and the search texts of the rows.
            QElapsedTimer t;
            t.start();
            TOrmStockObjArray items;
            session.StockService->ListStock({ssActive}, stGeneral, items);
            const double list = double(t.nsecsElapsed()) / 1e6;
            t.restart();
            TOrmStockDocObjArray docs;
            session.StockDocService->ListDocs(form.StockIDs(), docs);
            const double docCall = double(t.nsecsElapsed()) / 1e6;
            t.restart();
            std::size_t chars = 0;
            for (const TOrmStock& s : items)
                chars += s.SearchText().size();
            const double search = double(t.nsecsElapsed()) / 1e6;
            std::printf("reload parts: ListStock %.0f ms, ListDocs (%zu IDs) %.0f ms; the search texts "
                        "%.0f ms (%.0f bytes a row)\n",
                        list, form.StockIDs().size(), docCall, search, double(chars) / double(items.size()));
            std::printf("  (reload components, measured after the peak)\n");
        }

        form.SaveLayouts();
        session.Disconnect();
    }
    server.terminate();
    server.waitForFinished(10000);
    SetConfig(nullptr);
    return 0;
}
