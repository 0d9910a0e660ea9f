#pragma once
// The application object and the error policy of the user interface: every
// exception that reaches the event loop is shown with its text in a message
// box, and the window it came from stays open.
#include <QApplication>

#include <exception>
#include <functional>

namespace vantorly::services {
class SessionExpiredError;
}

namespace vantorly {

class TApplication : public QApplication {
    Q_OBJECT
public:
    // Sets the application name "Vantorly", and no display name: the window
    // system would append that to every window title. High-DPI rounding must
    // be chosen before the object exists: call PrepareApplication() first.
    TApplication(int& argc, char** argv);

    // The safety net: an event handler that throws ends here, not in Qt.
    bool notify(QObject* receiver, QEvent* event) override;
};

// Process-wide settings that must precede the application object.
void PrepareApplication();

// Shows the error held by `error` through ShowError (the default error handler).
// A call that met an ended server session goes to the session-ended handler
// instead, when one is set (the main window: the password again, then a
// reload; or, when the account itself ended, back to the login); a second
// such error while that handler runs is dropped.
void HandleException(std::exception_ptr error) noexcept;
void SetSessionEndedHandler(std::function<void(const services::SessionExpiredError&)> handler);

// Runs f and hands any exception to HandleException. Slots use it at their
// boundary: Qt's widget modules are built without exception tables, so an
// exception unwinding through them would skip their clean-ups.
template <class F> void Guarded(F&& f) noexcept {
    try {
        f();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// A wait cursor for the duration of a blocking service call.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace vantorly
