#include "uProgram.h"

#include "Main.Form.h"
#include "HttpsGet.h"
#include "Session.h"
#include "Users.Login.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uResources.h"
#include "uUpdate.h"

#include <csignal>

namespace vantorly {

bool UpdateStarted = false;

namespace {

std::unique_ptr<TMainForm> startSession(bool firstLogin) {
    CreateProgramFolders();
    auto config = std::make_unique<TConfig>(SettingsFolder(), QStringLiteral("Config.json"));
    config->Load(); // also turns a VAT of 0 into 15
    SetConfig(config.get());
    CreateResources();
    // An https server is checked against the system's CA store and the same
    // extra CA file the online update trusts.
    services::Endpoint endpoint = services::TheSession().endpoint();
    endpoint.caFile = services::ExtraCaFile(config->CAFile);
    services::TheSession().setEndpoint(endpoint);

    UpdateStarted = false;
    if (TUsers_Login::Execute(firstLogin) != mrOk) {
        if (!UpdateStarted) ShowMessage(QStringLiteral("Login Cancelled"));
        services::TheSession().Disconnect();
        SetConfig(nullptr); // freed without saving
        return nullptr;
    }
    // From here the main window owns the settings' end: it saves and frees
    // them when it closes.
    config.release();
    return std::make_unique<TMainForm>();
}

} // namespace

std::unique_ptr<TMainForm> StartUp() { return startSession(true); }

std::unique_ptr<TMainForm> LogInAgain() { return startSession(false); }

int RunProgram(int argc, char** argv) {
    // A write to a connection the other end (or a Cancel) has closed must
    // fail with EPIPE, not end the program: OpenSSL writes its alerts with
    // plain write(), which raises SIGPIPE. Started programs (the installer)
    // get the default back before they run.
    std::signal(SIGPIPE, SIG_IGN);
    PrepareApplication();
    // Before the application object takes its own options out of argv.
    SetProgramArguments(argc, argv);
    TApplication app(argc, argv);
    // Every window's icon (the login, the main window, the dialogs).
    QApplication::setWindowIcon(Resources().il_App_128x128.icon(0));
    services::TheSession().setEndpoint(services::resolveEndpoint(argc, argv));
    std::unique_ptr<TMainForm> mainForm;
    Guarded([&] { mainForm = StartUp(); });
    for (;;) {
        if (!mainForm) return 0;
        mainForm->showMaximized();
        const int status = app.exec();
        if (!mainForm->LoginAgain()) return status;
        mainForm.reset();
        Guarded([&] { mainForm = LogInAgain(); });
    }
}

} // namespace vantorly
