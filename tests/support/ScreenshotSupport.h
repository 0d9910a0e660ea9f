#pragma once
// What the screenshot tools share: the dark palette, saving a widget's
// picture, and grabbing the next modal dialog.
#include "DarkPalette.h"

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

namespace vantorly::testing {

// Before the application object exists: the offscreen platform and the
// server program of this build, each unless the environment names another.
inline void PrepareScreenshotRun(const char* serverProgram) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VANTORLY_SERVER_BIN")) qputenv("VANTORLY_SERVER_BIN", serverProgram);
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

} // namespace vantorly::testing
