// Times the first screen after the login against the reference server filled
// with bulk data: from the main window's making (the moment the login
// dialog's OK has signed in) to the window on screen (its first paint), and
// to the jobs tab painted with all its jobs (the first load after login).
// Each round is a new window, as after a new login; the first round is the
// program's very first.
//   first_screen_bench [N [ROUNDS]]   (N jobs, 3N items; default 100000, 5 rounds)
#include "../views/ViewBenchSupport.h"
#include "Jobs.Form.h"
#include "Main.Form.h"
#include "ProcessTuning.h"
#include "uConfig.h"
#include "uProgram.h"
#include "uResources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <vector>

using namespace vantorly;
using namespace vantorly::bench;

namespace {

// The time of the window's first paint, from the timer's start.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const QElapsedTimer& t) : t_(t) {}
    double at = -1;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && at < 0) at = double(t_.nsecsElapsed()) / 1e6;
        return false;
    }

private:
    const QElapsedTimer& t_;
};

} // namespace

int main(int argc, char** argv) {
    process::UseHugePagesForLargeBuffers(argv); // as the program runs
    process::KeepLargeBuffersOutOfTheHeap();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    QTemporaryDir dir;
    QProcess server;
    double seedingSeconds = 0;
    const int port = startBulkServer(server, dir.path() + "/bulk.sqlite", n, seedingSeconds);
    if (port == 0) return 1;
    std::printf("server seeded with %d jobs in %.1f s\n", n, seedingSeconds);
    CreateResources();
    auto& session = services::TheSession();
    session.setEndpoint(services::Endpoint{ServerHost(), port});
    if (!logInAsAdmin(session)) return 1;

    std::vector<double> made, onScreen, loaded;
    for (int r = 0; r < rounds; ++r) {
        // The main window owns the settings from the login on, as at program start.
        auto* config = new TConfig(dir.path() + "/", "Config.json");
        SetConfig(config);
        QElapsedTimer t;
        FirstPaint paint(t);
        t.start();
        auto form = std::make_unique<TMainForm>();
        made.push_back(double(t.nsecsElapsed()) / 1e6);
        form->installEventFilter(&paint);
        form->resize(1600, 1000);
        form->show();
        auto* jobs = dynamic_cast<TJobsForm*>(JobsForm);
        auto* status = form->findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
        const bool done = QTest::qWaitFor(
            [&] {
                return paint.at >= 0 && jobs && jobs->vstJobs->NodeCount() > 0 && status->currentMessage().isEmpty();
            },
            120000);
        if (!done) {
            std::fprintf(stderr, "the jobs did not load\n");
            return 1;
        }
        jobs->vstJobs->viewport()->repaint();
        loaded.push_back(double(t.nsecsElapsed()) / 1e6);
        onScreen.push_back(paint.at);
        std::printf("  round %d: window made %.0f ms, on screen %.0f ms, jobs painted %.0f ms (%d jobs)\n", r + 1,
                    made.back(), onScreen.back(), loaded.back(), jobs->vstJobs->NodeCount());
        form->removeEventFilter(&paint);
        // As the window closes, but without ending the session for the next round.
        form->hide();
        form.reset();
        SetConfig(nullptr);
        delete config;
    }
    std::printf("login to window on screen: first %.0f ms, median %.0f ms (of which the window's making: median %.0f ms)\n",
                onScreen[0], median(onScreen), median(made));
    std::printf("login to jobs painted (first load after login): first %.0f ms, median %.0f ms\n", loaded[0],
                median(loaded));
    session.Disconnect();
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
