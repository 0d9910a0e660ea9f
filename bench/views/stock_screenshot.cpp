// Grabs the "General Stock" and "Serial Stock" tabs with the reference
// server's demo data (hidden stock shown, an item with a document selected,
// and the last row selected too with Ctrl), in the light and the dark palette,
// also scrolled to the right end; and the main window on both tabs, shown and
// then maximised, where the document lists take two thirds of the window's
// width; for looking at:
//   stock_screenshot OUTDIR
#include "GenStock.Form.h"
#include "Main.Form.h"
#include "DarkPalette.h"
#include "SerStock.Form.h"
#include "ScreenshotSupport.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "TestEnvironment.h"
#include "Users.Login.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uProgram.h"
#include "uProgramState.h"
#include "uVirtualList.h"
#include "DarkPalette.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace vantorly;

namespace {
// With the light role the panel bevels need.
QPalette darkPalette() {
    QPalette p = testing::DarkPalette();
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    return p;
}

void clickRow(TVirtualList* list, int row, Qt::KeyboardModifiers mods) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods,
                      list->visualRect(list->model()->index(row, 0)).center());
}
} // namespace

int main(int argc, char** argv) {
    testing::ScreenshotRun run(argc, argv, "stock_screenshot",
                               testing::ScreenshotRun::Server | testing::ScreenshotRun::Settings,
                               VANTORLY_SERVER_BIN_DEFAULT);
    if (run.status() != 0) return run.status();
    const QString out = run.out();
    testing::ServerProcess& server = run.server();
    services::Session session(services::Endpoint{"127.0.0.1", server.port()});
    if (!testing::SignIn(session)) return 1;

    for (const bool dark : {false, true})
        for (const bool serial : {false, true}) {
            QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
            SetRowColours(dark);
            std::unique_ptr<TStockForm> form;
            if (serial)
                form = std::make_unique<TSerStockForm>(nullptr, session);
            else
                form = std::make_unique<TGenStockForm>(nullptr, session);
            form->resize(1500, 850);
            form->show();
            if (!QTest::qWaitForWindowExposed(form.get())) return 1;
            form->SetDocListWidth(1500 / 3 * 2); // as the main window does
            form->SetStatusSet(TStockStatusSet::all());
            // The first row (with its document) and, with Ctrl, the last.
            const int last = form->vstStock->model()->rowCount() - 1;
            clickRow(form->vstStock, 0, Qt::NoModifier);
            clickRow(form->vstStock, last, Qt::ControlModifier);
            clickRow(form->vstStock, 0, Qt::ControlModifier);
            clickRow(form->vstStock, 0, Qt::ControlModifier);
            QApplication::processEvents();
            const QString name =
                out + QString("/%1-%2").arg(serial ? "serstock" : "genstock", dark ? "dark" : "light");
            form->grab().save(name + ".png");
            std::printf("%s.png\n", qPrintable(name));
            form->vstStock->horizontalScrollBar()->setValue(form->vstStock->horizontalScrollBar()->maximum());
            QApplication::processEvents();
            form->grab().save(name + "-right.png");
            std::printf("%s-right.png\n", qPrintable(name));
        }
    session.Disconnect();

    // The main window, logged in through the program's own session.
    QApplication::setPalette(QApplication::style()->standardPalette());
    services::TheSession().setEndpoint(services::Endpoint{"127.0.0.1", server.port()});
    if (!services::TheSession().Connect() ||
        !services::TheSession().Authenticate(
            testing::ServerProcess::AdminUser,
            PasswordDigest(testing::ServerProcess::AdminPassword).toStdString()) ||
        !services::TheSession().UserService->GetUser(
            testing::ServerProcess::AdminUser,
            PasswordDigest(testing::ServerProcess::AdminPassword).toStdString(),
            *services::TheSession().CurrentUser))
        return 1;
    {
        // Shown at a smaller size first, then maximised, as a desktop does:
        // the main window reads its width for the document lists at the
        // first show.
        TMainForm main;
        main.resize(1000, 700);
        main.show();
        if (!QTest::qWaitForWindowExposed(&main)) return 1;
        auto* pages = main.findChild<QTabWidget*>("PageControl1");
        auto grabPages = [&](const char* suffix) {
            for (int page : {1, 2}) {
                pages->setCurrentIndex(page);
                QApplication::processEvents();
                const QString file =
                    out + QString("/main-%1%2.png").arg(page == 1 ? "genstock" : "serstock", suffix);
                main.grab().save(file);
                auto* view = qobject_cast<TStockForm*>(pages->currentWidget()->findChild<TStockForm*>());
                std::printf("%s (window %d wide, document list %d)\n", qPrintable(file), main.width(),
                            view ? view->vstDocs->width() : -1);
            }
        };
        grabPages("");
        pages->setCurrentIndex(0);
        main.showMaximized();
        QTest::qWait(300);
        // With no window manager (a bare X server) nobody maximises it:
        // the whole screen, as one would.
        const QRect screen = main.screen()->availableGeometry();
        if (main.width() < screen.width()) main.setGeometry(screen);
        QTest::qWait(100);
        grabPages("-maximised");
    }
    services::TheSession().Disconnect();
    return 0;
}
