#pragma once
// What the screenshot tools share: their start (home folder, application,
// settings, reference server), the dark palette, saving a widget's picture,
// and grabbing the next modal dialog.
#include "DarkPalette.h"
#include "ServerProcess.h"
#include "TestEnvironment.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uProgramState.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QString>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace vantorly::testing {

// Before the application object exists: the offscreen platform and the
// server program of this build (none: a program without a server), each
// unless the environment names another.
inline void PrepareScreenshotRun(const char* serverProgram) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (serverProgram && qEnvironmentVariableIsEmpty("VANTORLY_SERVER_BIN"))
        qputenv("VANTORLY_SERVER_BIN", serverProgram);
}

// After it: the style the pictures are taken in, and the output folder,
// made if it is missing.
inline QString PrepareScreenshotFolder(const char* folder) {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QString out = QString::fromLocal8Bit(folder);
    QDir().mkpath(out);
    return out;
}

// Saves what the widget shows and names the file on stdout.
inline void SaveGrab(QWidget* w, const QString& file) {
    QApplication::processEvents();
    w->grab().save(file);
    std::printf("%s\n", qPrintable(file));
}

// Runs `prepare` on the next modal dialog once it is shown, grabs it, then
// cancels it.
inline void GrabNextModal(const QString& file, std::function<void(QWidget*)> prepare = {}) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, file, prepare] {
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
            if (prepare) prepare(w);
            SaveGrab(w, file);
            if (auto* cancel = w->findChild<QPushButton*>("btn_Cancel")) cancel->click();
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, qApp, [poll] {
            if (*poll) (*poll)();
        });
    };
    QTimer::singleShot(0, qApp, [poll] { (*poll)(); });
}

// The start of a screenshot program `NAME OUTDIR`: a fresh home folder, the
// application in the Fusion style, the output folder and, as `parts` asks,
// settings of its own (made the program's settings), the light rows' colours
// and the reference server of this build. status() is the program's exit
// code when the start failed (2: no OUTDIR, 1: the server did not start,
// its error on stderr), else 0. The settings stop being the program's when
// the object ends.
class ScreenshotRun {
public:
    enum Part : unsigned { Server = 1, Settings = 2, LightRows = 4 };

    ScreenshotRun(int& argc, char** argv, const char* name, unsigned parts,
                  const char* serverProgram = nullptr) {
        if (argc < 2) {
            std::fprintf(stderr, "usage: %s OUTDIR\n", name);
            status_ = 2;
            return;
        }
        PrepareScreenshotRun((parts & Server) ? serverProgram : nullptr);
        PrepareApplication();
        app_.emplace(argc, argv);
        out_ = PrepareScreenshotFolder(argv[1]);
        if (parts & Server) {
            server_.emplace(environment_.scratch() + "/server");
            if (!server_->start()) {
                std::fprintf(stderr, "%s\n", qPrintable(server_->error()));
                status_ = 1;
                return;
            }
        }
        if (parts & Settings) {
            config_.emplace(environment_.scratch() + "/", "Config.json");
            SetConfig(&*config_);
        }
        if (parts & LightRows) SetRowColours(false);
    }
    ~ScreenshotRun() {
        if (config_) SetConfig(nullptr);
    }
    ScreenshotRun(const ScreenshotRun&) = delete;
    ScreenshotRun& operator=(const ScreenshotRun&) = delete;

    int status() const { return status_; }
    const TestEnvironment& environment() const { return environment_; }
    // The output folder.
    const QString& out() const { return out_; }
    // Only with Settings.
    TConfig& config() { return *config_; }
    // Only with Server.
    ServerProcess& server() { return *server_; }

private:
    TestEnvironment environment_;
    std::optional<TApplication> app_;
    QString out_;
    std::optional<ServerProcess> server_;
    std::optional<TConfig> config_;
    int status_ = 0;
};

} // namespace vantorly::testing
