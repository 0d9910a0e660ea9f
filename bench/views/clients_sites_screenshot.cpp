// Grabs the clients and sites tabs with the reference server's demo data
// (hidden clients shown, a site with lines selected, its documents page) and
// the client and site dialogs in add and edit mode, in the light and the
// dark palette, for looking at:
//   clients_sites_screenshot OUTDIR
#include "Client.AddEditDelete.h"
#include "Clients.Form.h"
#include "ScreenshotSupport.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "Site.AddEditDelete.h"
#include "Sites.Form.h"
#include "TestEnvironment.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uProgram.h"
#include "uProgramState.h"
#include "uVirtualList.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPalette>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

using namespace vantorly;
using vantorly::testing::GrabNextModal;
using vantorly::testing::SaveGrab;

int main(int argc, char** argv) {
    testing::ScreenshotRun run(argc, argv, "clients_sites_screenshot",
                               testing::ScreenshotRun::Server | testing::ScreenshotRun::Settings,
                               VANTORLY_SERVER_BIN_DEFAULT);
    if (run.status() != 0) return run.status();
    const QString out = run.out();
    run.config().VAT = Currency::fromRaw(155000); // a rate with a decimal, for the caption
    services::Session session(services::Endpoint{"127.0.0.1", run.server().port()});
    if (!testing::SignIn(session)) return 1;

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? testing::DarkPalette() : QApplication::style()->standardPalette());
        SetRowColours(dark);
        const QString tone = dark ? "-dark" : "-light";

        TClientsForm clients(nullptr, session);
        clients.resize(1500, 700);
        clients.show();
        if (!QTest::qWaitForWindowExposed(&clients)) return 1;
        clients.SetShowInactive(true); // the grey row of the inactive client
        clients.vstClient->SelectNode(2);
        SaveGrab(&clients, out + "/clients" + tone + ".png");
        GrabNextModal(out + "/client-add" + tone + ".png");
        TClient_AddEditDelete::Add(&clients, session);
        GrabNextModal(out + "/client-edit" + tone + ".png");
        TClient_AddEditDelete::Edit(*clients.ClientList().Record(0), &clients, session);

        TSitesForm sites(nullptr, session);
        sites.resize(1500, 1000);
        sites.show();
        if (!QTest::qWaitForWindowExposed(&sites)) return 1;
        sites.vstSites->SelectNode(0);
        SaveGrab(&sites, out + "/sites" + tone + ".png");
        sites.PageControl1->setCurrentWidget(sites.tsDocs);
        SaveGrab(&sites, out + "/sites-docs" + tone + ".png");
        GrabNextModal(out + "/site-add" + tone + ".png");
        Tfrm_Site_AddEditDelete::Add(&sites, session);
        GrabNextModal(out + "/site-edit" + tone + ".png");
        Tfrm_Site_AddEditDelete::Edit(*sites.SiteList().Record(0), &sites, session);
    }
    session.Disconnect();
    return 0;
}
