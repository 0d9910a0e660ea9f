// Times the jobs view against the reference server filled with bulk data:
// the reload (call to painted list), a filter keystroke, a three-key sort and
// a change of the selected job, each including the repaint (the keystrokes
// also with Search All Fields on, and what folding its text costs); the peak memory
// of each reload on its own (a later reload must not need more than the
// first: the old rows and records are gone before the next answer comes) and
// of the whole run.
//   jobs_view_bench [N]   (N jobs, 3N items; default 100000)
#include "Jobs.Form.h"
#include "ProcessTuning.h"
#include "ViewBenchSupport.h"
#include "Users.Login.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uFilterStrip.h"
#include "uProgram.h"
#include "uSearchText.h"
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
    config.VAT = Currency::fromRaw(150000);
    SetConfig(&config);
    SetRowColours(false);

    QProcess server;
    double seedingSeconds = 0;
    const int port = startBulkServer(server, dir.path() + "/bulk.sqlite", n, seedingSeconds);
    if (port == 0) return 1;
    std::printf("server seeded with %d jobs in %.1f s\n", n, seedingSeconds);

    int rc = 0;
    {
        services::Session session(services::Endpoint{ServerHost(), port});
        if (!logInAsAdmin(session)) return 1;
        const long rssBefore = peakRssMiB();
        TJobsForm form(nullptr, session);
        form.resize(1600, 1000);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) return 1;
        TVirtualList* jobs = form.vstJobs;

        // Reload with every status: all N jobs and their 3N items.
        std::vector<double> reloads;
        std::vector<long> peaks; // KiB, each reload's own
        for (int i = 0; i < 3; ++i) {
            const bool reset = resetPeak();
            reloads.push_back(timed(
                [&] {
                    if (i == 0)
                        form.SetStatusSet(TJobStatusSet::all());
                    else
                        form.Reload();
                },
                jobs));
            peaks.push_back(reset ? peakSinceResetKiB() : -1);
            std::printf("  reload %d: %.0f ms, peak memory of this reload %.1f MiB, so far %ld MiB\n", i + 1,
                        reloads.back(), double(peaks.back()) / 1024, peakRssMiB());
        }
        if (peaks[0] > 0 && peaks[1] > 0)
            std::printf("reload peak memory: first %.1f MiB, second %.1f MiB (%+.1f %%), third %.1f MiB\n",
                        double(peaks[0]) / 1024, double(peaks[1]) / 1024,
                        100.0 * double(peaks[1] - peaks[0]) / double(peaks[0]), double(peaks[2]) / 1024);
        std::printf("loaded: %d jobs, %d items, %d documents\n", jobs->NodeCount(),
                    form.vstItems->NodeCount(), form.vstDocs->NodeCount());
        std::printf("reload (calls to painted list): first %.0f ms, median of 3 %.0f ms\n", reloads[0],
                    median(reloads));

        // Filter keystrokes: "FAULT 1" narrows step by step; then back.
        std::vector<double> keys;
        for (QChar c : QString("fault 1"))
            keys.push_back(timed([&] { QTest::keyClick(form.pnl_Filter->edt_Filter, c.toLatin1()); }, jobs));
        for (int i = 0; i < 7; ++i)
            keys.push_back(
                timed([&] { QTest::keyClick(form.pnl_Filter->edt_Filter, Qt::Key_Backspace); }, jobs));
        std::printf("filter keystroke: median %.1f ms, worst %.1f ms (%zu keystrokes)\n", median(keys),
                    *std::max_element(keys.begin(), keys.end()), keys.size());

        // The same keystrokes with Search All Fields on: switching it on folds
        // every job's columns, technician and item lines once; a keystroke
        // then only searches that text.
        {
            const double on = timed([&] { SetSearchAllFields(true); }, jobs);
            const TFoldedRows& folded = form.JobList().FoldedRows();
            std::printf("search all fields on: %.0f ms to fold %zu jobs (%.1f MiB of text, %.1f MiB held)\n", on,
                        folded.Count(), double(folded.Bytes()) / 1048576, double(folded.Capacity()) / 1048576);
            std::vector<double> allKeys;
            for (QChar c : QString("fault 1"))
                allKeys.push_back(
                    timed([&] { QTest::keyClick(form.pnl_Filter->edt_Filter, c.toLatin1()); }, jobs));
            const int shown = jobs->VisibleCount();
            for (int i = 0; i < 7; ++i)
                allKeys.push_back(
                    timed([&] { QTest::keyClick(form.pnl_Filter->edt_Filter, Qt::Key_Backspace); }, jobs));
            std::printf("filter keystroke, search all fields: median %.1f ms, worst %.1f ms (%zu keystrokes, "
                        "%d jobs shown at \"fault 1\")\n",
                        median(allKeys), *std::max_element(allKeys.begin(), allKeys.end()), allKeys.size(),
                        shown);
            // The filtering alone, without the key event and the repaint.
            const auto alone = [&](const std::string& text) {
                std::vector<double> t;
                for (int i = 0; i < 5; ++i) {
                    QElapsedTimer clock;
                    clock.start();
                    form.JobList().ApplyFilter(text);
                    t.push_back(double(clock.nsecsElapsed()) / 1e6);
                }
                form.JobList().ApplyFilter(std::string());
                return median(t);
            };
            const double allF = alone("F"), allFault1 = alone("FAULT 1"), allFaultX = alone("FAULT ZZZ");
            SetSearchAllFields(false);
            const double offF = alone("F"), offFault1 = alone("FAULT 1");
            SetSearchAllFields(true);
            std::printf("  filtering alone, median of 5: search all fields \"f\" %.1f ms, \"fault 1\" %.1f ms, "
                        "\"fault zzz\" %.1f ms; off \"f\" %.1f ms, \"fault 1\" %.1f ms\n",
                        allF, allFault1, allFaultX, offF, offFault1);
            const bool reset = resetPeak();
            const double reload = timed([&] { form.Reload(); }, jobs);
            std::printf("  reload with search all fields: %.0f ms, peak memory of this reload %.1f MiB\n", reload,
                        reset ? double(peakSinceResetKiB()) / 1024 : -1.0);
            SetSearchAllFields(false);
        }

        // Three-key sort by header clicks: Status, then Ctrl+Fault Description, Ctrl+Job Logged.
        QHeaderView* h = jobs->header();
        auto click = [&](int column, Qt::KeyboardModifiers mods) {
            const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
            return timed([&] { QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, at); }, jobs);
        };
        const double k1 = click(1, Qt::NoModifier);
        const double k2 = click(2, Qt::ControlModifier);
        const double k3 = click(16, Qt::ControlModifier);
        const double k3again = click(16, Qt::ControlModifier); // descending: still three keys
        {
            std::vector<double> alone;
            for (int i = 0; i < 5; ++i) {
                QElapsedTimer t;
                t.start();
                form.JobList().Sort(); // the same three keys again, without the header click
                alone.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::printf("  three-key sort of the rows alone (no click, no paint): median of 5 %.0f ms\n",
                        median(alone));
        }
        std::printf(
            "sort: 1 key %.0f ms, 2 keys %.0f ms, 3 keys %.0f ms, 3 keys (third descending) %.0f ms\n", k1,
            k2, k3, k3again);

        // Selection change: click other job rows.
        std::vector<double> selections;
        jobs->scrollToTop();
        for (int row = 1; row < 12; ++row) {
            const QPoint at = jobs->visualRect(jobs->model()->index(row, 0)).center();
            selections.push_back(timed(
                [&] { QTest::mouseClick(jobs->viewport(), Qt::LeftButton, Qt::NoModifier, at); }, jobs));
            if (form.CurrentJobID() != form.JobList().Record(jobs->NodeOfRow(row))->ID)
                std::printf("  row %d: the click did not select its job (selected rows %d, current row %d, "
                            "at %d,%d, modal %p popup %p)\n",
                            row, int(jobs->selectionModel()->selectedRows().size()),
                            jobs->selectionModel()->selectedRows().isEmpty()
                                ? -1
                                : jobs->selectionModel()->selectedRows()[0].row(),
                            at.x(), at.y(), (void*)QApplication::activeModalWidget(),
                            (void*)QApplication::activePopupWidget());
        }
        std::printf("selection change: median %.1f ms, worst %.1f ms (items shown %d, %s)\n",
                    median(selections), *std::max_element(selections.begin(), selections.end()),
                    form.vstItems->VisibleCount(), form.PanelText(3).toUtf8().constData());
        std::printf("peak memory: %ld MiB (%ld MiB before the view)\n", peakRssMiB(), rssBefore);
        form.SaveLayouts();
        session.Disconnect();
    }
    server.terminate();
    server.waitForFinished(10000);
    SetConfig(nullptr);
    return rc;
}
