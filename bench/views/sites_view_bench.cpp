// Times the sites view against the reference server filled with bulk data
// (N/10 sites, N site lines, one document per site): the load at creation,
// the reload (three calls to painted lists) and a change of the selected
// site (the lower lists filtered and the totals computed without a call),
// each including the repaint, and the peak memory.
//   sites_view_bench [N]   (N site lines, N/10 sites; default 100000)
#include "ProcessTuning.h"
#include "Sites.Form.h"
#include "ViewBenchSupport.h"
#include "uConfig.h"
#include "uProgram.h"
#include "uVirtualList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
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
    config.VAT = Currency::fromRaw(150000);
    SetConfig(&config);
    SetRowColours(false);

    QProcess server;
    double seedingSeconds = 0;
    const int port = startBulkServer(server, dir.path() + "/bulk.sqlite", n, seedingSeconds);
    if (port == 0) return 1;
    std::printf("server seeded with %d site lines (and the bulk stock and jobs) in %.1f s\n", n,
                seedingSeconds);

    {
        services::Session session(services::Endpoint{"127.0.0.1", port});
        if (!logInAsAdmin(session)) return 1;
        const long rssBefore = peakRssMiB();

        QElapsedTimer created;
        created.start();
        auto form = std::make_unique<TSitesForm>(nullptr, session); // loads at creation
        form->resize(1600, 1000);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) return 1;
        TVirtualList* sites = form->vstSites;
        sites->viewport()->repaint();
        std::printf("created and shown with its first load: %.0f ms\n", double(created.nsecsElapsed()) / 1e6);
        std::printf("loaded: %d sites, %d items, %d documents\n", sites->NodeCount(),
                    form->vstItems->NodeCount(), form->vstDocs->NodeCount());

        std::vector<double> reloads;
        for (int i = 0; i < 5; ++i) {
            reloads.push_back(timed([&] { form->Reload(); }, sites));
            std::printf("  reload %d: %.0f ms\n", i + 1, reloads.back());
        }
        std::printf("reload (three calls to painted lists): median of 5 %.0f ms, worst %.0f ms\n",
                    median(reloads), *std::max_element(reloads.begin(), reloads.end()));

        // Selection change: clicks on other site rows, each re-filtering the
        // N item rows and the N/10 document rows and computing the totals.
        std::vector<double> selections;
        sites->scrollToTop();
        for (int row = 1; row < 16; ++row) {
            const QPoint at = sites->visualRect(sites->model()->index(row, 0)).center();
            selections.push_back(timed(
                [&] {
                    QTest::mouseClick(sites->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                    form->vstItems->viewport()->repaint();
                },
                sites));
            if (form->CurrentSiteID() != form->SiteList().Record(sites->NodeOfRow(row))->ID)
                std::printf("  row %d: the click did not select its site\n", row);
        }
        std::printf("selection change: median %.1f ms, worst %.1f ms (items shown %d, %s)\n",
                    median(selections), *std::max_element(selections.begin(), selections.end()),
                    form->vstItems->VisibleCount(), form->lbl_Total->text().toUtf8().constData());
        std::printf("peak memory: %ld MiB (%ld MiB before the view)\n", peakRssMiB(), rssBefore);
        form->SaveLayouts();
        form.reset();
        session.Disconnect();
    }
    server.terminate();
    server.waitForFinished(10000);
    SetConfig(nullptr);
    return 0;
}
