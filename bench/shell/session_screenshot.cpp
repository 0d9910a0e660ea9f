// Pictures of the session dialogs as a user meets them: the login dialog
// that renews an ended session (the name fixed, the password asked), and the
// message of a refused call. Usage: session_screenshot [OUTDIR]
#include "HttpTransport.h"
#include "ScreenshotSupport.h"
#include "Session.h"
#include "Users.Login.h"
#include "uApplication.h"
#include "uMessages.h"
#include "uResources.h"

#include <QDir>
#include <QLineEdit>

using namespace vantorly;

int main(int argc, char** argv) {
    PrepareApplication();
    TApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QDir().mkpath(out);
    CreateResources();
    auto& session = services::TheSession();
    // No call is made: the dialog is only shown.
    session.ServerConnection = std::make_shared<services::HttpTransport>(services::Endpoint{});
    session.CurrentUser = std::make_unique<TOrmUser>();
    session.CurrentUser->UserName = "thandi";
    for (bool dark : {false, true}) {
        if (dark) QApplication::setPalette(testing::DarkPalette());
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        testing::GrabNextModal(out + "/renew-login" + suffix + ".png", [](QWidget* w) {
            if (auto* p = w->findChild<QLineEdit*>(QStringLiteral("edt_Password"))) p->setText("secret");
        });
        TUsers_Login::Renew(nullptr);
        // A message box has no Cancel button of its own: it is closed once grabbed.
        testing::GrabNextModal(out + "/not-allowed" + suffix + ".png",
                               [](QWidget* w) { QTimer::singleShot(0, w, [w] { w->close(); }); });
        ShowError(QString::fromLatin1(services::NotAllowedError::Message));
    }
    session.CurrentUser.reset();
    session.ServerConnection.reset();
    return 0;
}
