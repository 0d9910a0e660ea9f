#include "uApplication.h"

#include "HttpTransport.h"
#include "uMessages.h"

#include <QGuiApplication>

namespace vantorly {

void PrepareApplication() {
    // Forms scale with the screen's pixel density, fractional factors included.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The name captions the plain message boxes and stands in for a window
    // without a title of its own. No display name of its own: the xcb integration appends a set
    // display name (" — Vantorly") to every window title that does not
    // already end in it, and the titles must read exactly as they are set.
    // Unset, applicationDisplayName() still answers with this name.
    setApplicationName(QStringLiteral("Vantorly"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

namespace {
std::function<void(const services::SessionExpiredError&)>& sessionEndedHandler() {
    static std::function<void(const services::SessionExpiredError&)> handler;
    return handler;
}
bool g_inSessionEnded = false;
} // namespace

void SetSessionEndedHandler(std::function<void(const services::SessionExpiredError&)> handler) {
    sessionEndedHandler() = std::move(handler);
}

void HandleException(std::exception_ptr error) noexcept {
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const services::SessionExpiredError& e) {
        if (g_inSessionEnded) return;
        if (auto handler = sessionEndedHandler()) {
            g_inSessionEnded = true;
            try {
                handler(e);
            } catch (...) {
            }
            g_inSessionEnded = false;
            return;
        }
        text = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    // The box itself must not throw back into the caller.
    try {
        ShowError(text);
    } catch (...) {
    }
}

TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

} // namespace vantorly
