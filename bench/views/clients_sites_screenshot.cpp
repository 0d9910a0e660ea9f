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
    if (argc < 2) {
        std::fprintf(stderr, "usage: clients_sites_screenshot OUTDIR\n");
        return 2;
    }
    testing::TestEnvironment environment;
    testing::PrepareScreenshotRun(VANTORLY_SERVER_BIN_DEFAULT);
    PrepareApplication();
    TApplication app(argc, argv);
    const QString out = testing::PrepareScreenshotFolder(argv[1]);

    testing::ServerProcess server(environment.scratch() + "/server");
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    TConfig config(environment.scratch() + "/", "Config.json");
    config.VAT = Currency::fromRaw(155000); // a rate with a decimal, for the caption
    SetConfig(&config);
    services::Session session(services::Endpoint{"127.0.0.1", server.port()});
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
    SetConfig(nullptr);
    return 0;
}
