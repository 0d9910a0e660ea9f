// Grabs the windows of the online update against a local HTTPS server with
// a test CA, for looking at:
//   update_screenshot OUTDIR
// release-message.png (the announcement), download-progress.png (the dialog
// mid-download, light), download-progress-dark.png, download-waiting.png
// (before the first block) and update-failed.png (a checksum mismatch).
#include "HttpDownloader.h"
#include "HttpsTestServer.h"
#include "ScreenshotSupport.h"
#include "TestEnvironment.h"
#include "UpdateRelease.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uUpdate.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

using namespace vantorly;
using testing::HttpsTestServer;

namespace {

// Grabs the next modal window of type T once `ready` holds for it, then
// closes it with `close`.
template <class T>
void grabWhen(const QString& file, std::function<bool(T*)> ready, std::function<void(T*)> close) {
    // The function sits behind a shared_ptr so that each timer can hold it and run it again. It
    // also captures that pointer itself, a cycle that would keep it alive for good; setting it to
    // nullptr after the grab breaks the cycle.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, file, ready, close] {
        // The cast decides which window counts: a modal window of another type gives null and the
        // poll goes on. Because of the short circuit, ready is never called with a null pointer.
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible() && ready(w)) {
            testing::SaveGrab(w, file);
            close(w);
            *poll = nullptr;
            // Clearing the function has destroyed the lambda that is still running, so nothing
            // after that may touch its captures.
            return;
        }
        // Not there yet: look again in 20 ms. There is no limit on the tries, so a condition that
        // never holds keeps the poll going.
        QTimer::singleShot(20, qApp, [poll] {
            if (*poll) (*poll)();
        });
    };
    // The first look waits for an event loop, so this call returns at once. It has to come before
    // the call that opens the window.
    QTimer::singleShot(0, qApp, [poll] { (*poll)(); });
}

void grabMessage(const QString& file) {
    grabWhen<QMessageBox>(
        file, [](QMessageBox*) { return true; }, [](QMessageBox* b) { b->accept(); });
}

// The text is compared by its start only: "Download @ 3" is met by a text going on with 3 as well
// as with 35. The dialog must contain pnl_Text and btn_Cancel, as both are used without a null
// check.
void grabDownload(const QString& file, const QString& textStart) {
    grabWhen<THttpDownloader>(
        file,
        [textStart](THttpDownloader* d) {
            const QString text = d->findChild<QLabel*>("pnl_Text")->text();
            return text.startsWith(textStart);
        },
        [](THttpDownloader* d) { d->findChild<QPushButton*>("btn_Cancel")->click(); });
}

std::string sha256(const std::string& s) {
    return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: update_screenshot OUTDIR\n");
        return 2;
    }
    testing::TestEnvironment environment;
    // The platform is read when the application object is built, so this must precede it. A value
    // set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareApplication();
    TApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    QDir().mkpath(environment.scratch() + "/pki");
    HttpsTestServer server(environment.scratch() + "/pki");
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    TConfig config(environment.scratch() + "/", "Config.json");
    // The port is known only once the server has started, so the configuration follows start().
    config.UpdateHost = "127.0.0.1:" + std::to_string(server.port());
    config.CAFile = QFile::encodeName(server.caFile()).toStdString();
    SetConfig(&config);

    // The offered revision is one above the running one: with revision 4 the file is
    // vantorly-1.2.5-setup.run and the release says Revision=5. Major and minor are fixed at 1 and
    // 2.
    const int next = TfrmVersionInfo::GetVersion().Revision + 1;
    const std::string name = "vantorly-1.2." + std::to_string(next) + "-setup.run";
    HttpsTestServer::Answer installer;
    // 3 MiB in blocks of 16 KiB makes 192 blocks; at 10 ms each that is about 1.9 s, long enough
    // for a poll every 20 ms to meet the wanted text.
    installer.body = std::string(std::size_t(3) << 20, 'v');
    installer.mode = HttpsTestServer::Mode::Trickle;
    installer.blockSize = 16 << 10;
    installer.blockDelay = std::chrono::milliseconds(10);
    const auto release = [&](const std::string& checksum) {
        return "[VersInfo]\r\nMajor=1\r\nMinor=2\r\nRevision=" + std::to_string(next) +
               "\r\nBuild=0\r\n[Linux64]\r\nFileName=" + name + "\r\nChecksum=" + checksum + "\r\n";
    };
    const std::string path = std::string(services::InstallerPathPrefix) + name;
    // The checksum is taken from the very body served below, so the two agree in the first runs.
    server.setAnswer(std::string(services::ReleaseInfoPath),
                     HttpsTestServer::Answer::Body(200, release(sha256(installer.body))));
    server.setAnswer(path, installer);

    // The announcement, then the dialog a good way into the download.
    grabMessage(out + "/release-message.png");
    // Both grabs are armed before the update starts and poll side by side; the window type keeps
    // each from taking the other's window.
    grabDownload(out + "/download-progress.png", "Download @ 3");
    RunUpdate();

    QApplication::setPalette(testing::DarkPalette());
    grabMessage(out + "/release-message-dark.png");
    grabDownload(out + "/download-progress-dark.png", "Download @ 2");
    RunUpdate();
    QApplication::setPalette(QApplication::style()->standardPalette());

    // Before the first block: the bar moves, the text waits.
    HttpsTestServer::Answer stalled = installer;
    stalled.mode = HttpsTestServer::Mode::Stall;
    stalled.stallAfter = 0;
    server.setAnswer(path, stalled);
    grabMessage(out + "/release-message-2.png");
    grabDownload(out + "/download-waiting.png", "Waiting");
    RunUpdate();
    // Only now may the held answer go on: the waiting text had to be grabbed while no data came.
    server.releaseStalls();

    // A download that does not match: the one failure message.
    server.setAnswer(std::string(services::ReleaseInfoPath),
                     HttpsTestServer::Answer::Body(
                         200, release(QByteArray::fromStdString(sha256("other")).toUpper().toStdString())));
    // The release gives the hash of "other", so this body differs from it in value and not only in
    // the case of the hex digits.
    server.setAnswer(path, HttpsTestServer::Answer::Body(200, "not the installer"));
    // The announcement and the failure are both a QMessageBox. Arming both grabs at once would let
    // both take the announcement, so the second is armed from the closing step of the first.
    grabWhen<QMessageBox>(
        out + "/release-message-3.png", [](QMessageBox*) { return true; },
        [&out](QMessageBox* b) {
            // Accepting hides the box first, so the poll started next cannot find it again.
            b->accept();
            grabMessage(out + "/update-failed.png");
        });
    RunUpdate();

    // The configuration is a local object registered by address, so it is withdrawn before it goes
    // out of scope.
    SetConfig(nullptr);
    return 0;
}
