// A client process for the update test's Cancel cases. It starts the way
// the program starts (RunProgram: the application object, program start,
// the login dialog and the update check it runs), with settings that name
// the test's update server. In "Downloading New Setup" it presses Cancel
// once the transfer reached the stage it was told, then Cancel in the login
// dialog. What it saw goes to stdout, one line each; its exit status is the
// program's, or the signal that ended it.
//
// Arguments: <stage> <update host> <CA file>. Stage "transfer" waits for
// the first block to be shown; "handshake" for a line on stdin, which the
// test writes once the client's handshake record reached the silent server;
// "connect" waits 400 ms after the dialog showed (the server holds the
// connection where the stage says).
#include "HttpDownloader.h"
#include "Users.Login.h"
#include "uConfig.h"
#include "uMessages.h"
#include "uProgram.h"
#include "uProgramState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <poll.h>
#include <unistd.h>
#include <cstdio>
#include <string>

namespace {

std::string g_stage, g_host, g_caFile;

void say(const QString& line) {
    QString escaped = line;
    escaped.replace(QLatin1String("\r"), QLatin1String("\\r"))
        .replace(QLatin1String("\n"), QLatin1String("\\n"));
    std::printf("%s\n", escaped.toUtf8().constData());
    std::fflush(stdout);
}

// A line from the test on stdin (or its end): the stage is reached.
bool toldToGoOn() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0) return false;
    char c = 0;
    return ::read(STDIN_FILENO, &c, 1) <= 0 || c == '\n' || toldToGoOn();
}

void poll() {
    static QElapsedTimer downloaderSince;
    static bool cancelled = false;
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* d = qobject_cast<vantorly::THttpDownloader*>(modal); d && d->isVisible() && !cancelled) {
        if (!downloaderSince.isValid()) downloaderSince.start();
        auto* label = d->findChild<QLabel*>(QStringLiteral("pnl_Text"));
        auto* cancel = d->findChild<QPushButton*>(QStringLiteral("btn_Cancel"));
        const bool reached = g_stage == "transfer"
                                 ? label && label->text().startsWith(QLatin1String("Download @"))
                             : g_stage == "handshake" ? toldToGoOn()
                                                      : downloaderSince.elapsed() >= 400;
        if (cancel && reached) {
            cancelled = true;
            say(QStringLiteral("cancel at: ") + (label ? label->text() : QString()));
            cancel->click();
        }
    } else if (auto* login = qobject_cast<vantorly::TUsers_Login*>(modal); login && login->isVisible()) {
        say(QStringLiteral("login shown"));
        if (auto* cancel = login->findChild<QPushButton*>(QStringLiteral("btn_Cancel"))) cancel->click();
    }
    QTimer::singleShot(10, qApp, poll);
}

// Runs inside the application object's constructor, before program start
// reads the settings.
void prepare() {
    using namespace vantorly;
    CreateProgramFolders();
    TConfig config(SettingsFolder(), QStringLiteral("Config.json"));
    config.UpdateHost = g_host;
    config.CAFile = g_caFile;
    if (!config.Save()) say(QStringLiteral("settings not saved"));
    SetMessageResponder([](const QString&, const QString& text, const QString&) {
        say(QStringLiteral("message: ") + text);
        return false;
    });
    QTimer::singleShot(0, qApp, poll);
}
Q_COREAPP_STARTUP_FUNCTION(prepare)

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <stage> <update host> <CA file>\n", argv[0]);
        return 2;
    }
    // The test process ignores SIGPIPE (its HTTPS server does), and an
    // ignored signal stays ignored across exec: start with the default a
    // desktop or a shell gives a program.
    std::signal(SIGPIPE, SIG_DFL);
    g_stage = argv[1];
    g_host = argv[2];
    g_caFile = argv[3];
    int programArgc = 1;
    const int status = vantorly::RunProgram(programArgc, argv);
    say(QStringLiteral("exit %1").arg(status));
    return status;
}
