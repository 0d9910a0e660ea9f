// Grabs the jobs tab with the reference server's demo data (also scrolled to
// its right end), and the column chooser opened on its "Status" column with
// two columns hidden, in the light and the dark palette; the list with Search
// All Fields on and a client's surname typed, and the main window's Filter
// menu, for looking at:
//   jobs_screenshot OUTDIR
#include "Jobs.Form.h"
#include "Main.Form.h"
#include "ScreenshotSupport.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "TestEnvironment.h"
#include "Users.Login.h"
#include "uApplication.h"
#include "uColChooser.h"
#include "uConfig.h"
#include "uProgram.h"
#include "uFilterStrip.h"
#include "uSearchText.h"
#include "uVirtualList.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace vantorly;

namespace {} // namespace

int main(int argc, char** argv) {
    testing::ScreenshotRun run(argc, argv, "jobs_screenshot",
                               testing::ScreenshotRun::Server | testing::ScreenshotRun::Settings,
                               VANTORLY_SERVER_BIN_DEFAULT);
    if (run.status() != 0) return run.status();
    const QString out = run.out();
    run.config().VAT = Currency::fromRaw(150000);
    services::Session session(services::Endpoint{"127.0.0.1", run.server().port()});
    if (!testing::SignIn(session)) return 1;

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? testing::DarkPalette() : QApplication::style()->standardPalette());
        SetRowColours(dark);
        TJobsForm form(nullptr, session);
        form.resize(1500, 850);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) return 1;
        form.SetStatusSet(TJobStatusSet::all());
        // A job with lines, so the totals show.
        for (int row = 0; row < form.vstJobs->model()->rowCount(); ++row) {
            const int node = form.vstJobs->NodeOfRow(row);
            const TID id = form.JobList().Record(node)->ID;
            bool hasItems = false;
            for (int i = 0; i < form.vstItems->NodeCount(); ++i)
                hasItems |= form.ItemList().Record(i)->JobID == id;
            if (hasItems && row > 0) {
                QTest::mouseClick(form.vstJobs->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  form.vstJobs->visualRect(form.vstJobs->model()->index(row, 0)).center());
                break;
            }
        }
        QApplication::processEvents();
        const QString file = out + (dark ? "/jobs-dark.png" : "/jobs-light.png");
        form.grab().save(file);
        std::printf("%s\n", qPrintable(file));
        // And scrolled to the right end, where the time stamps are.
        for (TVirtualList* list : {form.vstJobs, form.vstItems})
            list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
        QApplication::processEvents();
        const QString right = out + (dark ? "/jobs-dark-right.png" : "/jobs-light-right.png");
        form.grab().save(right);
        std::printf("%s\n", qPrintable(right));
        for (TVirtualList* list : {form.vstJobs, form.vstItems})
            list->horizontalScrollBar()->setValue(0);

        // The chooser with checked and unchecked entries.
        constexpr int VatNo = 7, CellNo = 10, Status = 1;
        form.vstJobs->SetColumnVisible(VatNo, false);
        form.vstJobs->SetColumnVisible(CellNo, false);
        testing::GrabNextModal(out + (dark ? "/chooser-dark.png" : "/chooser-light.png"));
        TColChooser::Execute(form.vstJobs, Status);
        form.vstJobs->SetColumnVisible(VatNo, true);
        form.vstJobs->SetColumnVisible(CellNo, true);
    }

    // Search All Fields: a client's surname (no field of the jobs' own
    // search) with the first letter of another word of theirs.
    {
        QApplication::setPalette(QApplication::style()->standardPalette());
        SetRowColours(false);
        SetSearchAllFields(true);
        TJobsForm form(nullptr, session);
        form.resize(1500, 850);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) return 1;
        form.SetStatusSet(TJobStatusSet::all());
        QString surname;
        for (int i = 0; i < form.vstJobs->NodeCount() && surname.isEmpty(); ++i)
            surname = QString::fromStdString(form.JobList().Record(i)->Surname);
        form.pnl_Filter->edt_Filter->setText(surname.toLower());
        QApplication::processEvents();
        const QString file = out + "/jobs-search-all-fields.png";
        form.grab().save(file);
        std::printf("%s (\"%s\": %d of %d jobs)\n", qPrintable(file), qPrintable(surname.toLower()),
                    form.vstJobs->VisibleCount(), form.vstJobs->NodeCount());
        SetSearchAllFields(false);
    }

    // The Filter menu of the main window, with Search All Fields.
    {
        services::TheSession().setEndpoint(services::Endpoint{"127.0.0.1", run.server().port()});
        if (!testing::SignIn(services::TheSession())) return 1;
        TMainForm main;
        main.resize(1000, 700);
        main.show();
        if (!QTest::qWaitForWindowExposed(&main)) return 1;
        auto* menu = main.findChild<QMenu*>("mnu_Filter");
        menu->popup(main.mapToGlobal(QPoint(60, 20)));
        QTest::qWait(200);
        const QString file = out + "/main-filter-menu.png";
        menu->grab().save(file);
        std::printf("%s\n", qPrintable(file));
        menu->close();
        services::TheSession().Disconnect();
    }
    session.Disconnect();
    return 0;
}
