#pragma once
// What the Qt Test programs of the client share: a main() that prepares the
// test environment before the application object exists, and helpers that
// answer modal dialogs and message boxes.
#include "TestEnvironment.h"
#include "uApplication.h"
#include "uMessages.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QDeadlineTimer>
#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vantorly::testing {

// The process-wide environment of a GUI test program (set by the main below).
inline TestEnvironment*& guiEnvironment() {
    static TestEnvironment* env = nullptr;
    return env;
}

namespace detail {

// Closes a modal window as Escape would (reject()), and makes sure of it when
// the dialog's own reject() keeps it open.
inline void closeModal(QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w)) {
        d->reject();
        if (d->isVisible()) d->done(QDialog::Rejected);
    } else {
        w->close();
    }
    if (w->isVisible()) w->hide();
}

// Closes whatever modal windows are open on top of `dialog`, then `dialog`.
inline void closeModalsDownTo(const QPointer<QWidget>& dialog) {
    for (int i = 0; i < 16 && dialog && dialog->isVisible(); ++i) {
        QWidget* top = QApplication::activeModalWidget();
        closeModal(top && top != dialog.data() ? top : dialog.data());
    }
}

} // namespace detail

// Runs `action` on the next modal dialog of class T as soon as it is shown
// (inside its exec()), then closes the dialog if the action left it open, so
// that exec() always returns. The action only acts and records what it sees;
// the test checks the records after exec() has returned. A QVERIFY or
// QCOMPARE inside the action would only leave the action, not the test.
//
// Deadlines: a dialog that has not shown after timeoutMs is given up (the
// test then fails on what the dialog did not do); a dialog still open
// timeoutMs after its action began (the action waits in a nested loop, say
// on a box nobody answers) fails the test and is closed, with everything
// open on top of it.
template <class T = QWidget> void whenModal(std::function<void(T*)> action, int timeoutMs = 10000) {
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    auto poll = std::make_shared<std::function<void()>>();
    // A poll left over from a test that already ended (failed before its
    // dialog came) must not act in the next test with its dangling captures.
    const QByteArray owner = QTest::currentTestFunction();
    *poll = [action, deadline, poll, owner, timeoutMs]() {
        if (owner != QTest::currentTestFunction()) {
            *poll = nullptr;
            return;
        }
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            QPointer<QWidget> dialog(w);
            auto finished = std::make_shared<bool>(false);
            QTimer::singleShot(timeoutMs, qApp, [dialog, finished, owner, timeoutMs] {
                if (*finished || !dialog || !dialog->isVisible()) return;
                if (owner == QTest::currentTestFunction()) {
                    const QString why =
                        QStringLiteral("%1 still open %2 ms after the test's action began; closed")
                            .arg(QString::fromLatin1(dialog->metaObject()->className()))
                            .arg(timeoutMs);
                    QTest::qFail(qPrintable(why), __FILE__, __LINE__);
                }
                detail::closeModalsDownTo(dialog);
            });
            action(w);
            if (dialog && dialog->isVisible()) detail::closeModalsDownTo(dialog);
            *finished = true;
            *poll = nullptr; // breaks the self-reference; nothing captured is used after this
            return;
        }
        if (deadline->hasExpired()) {
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, qApp, [poll] {
            if (*poll) (*poll)();
        });
    };
    QTimer::singleShot(0, qApp, [poll] {
        if (*poll) (*poll)();
    });
}

// The class name of the modal window that `action` opened, either at once
// (inside the action, as exec() does) or from the events and zero-time
// timers it posted, which are processed until none is left; empty when it
// opened none. Such a window is closed as soon as it shows, and nothing is
// left waiting when this returns, so a test proves that an action opens
// nothing without a fixed wait, and may open a dialog of its own next.
inline QString modalOpenedBy(const std::function<void()>& action) {
    struct Watch final : QObject {
        QString seen;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() != QEvent::Show || !o->isWidgetType()) return false;
            auto* w = static_cast<QWidget*>(o);
            if (!w->isWindow() || !w->isModal()) return false;
            if (seen.isEmpty()) seen = QString::fromLatin1(w->metaObject()->className());
            QPointer<QWidget> shown(w);
            QTimer::singleShot(0, qApp, [shown] {
                if (shown) detail::closeModalsDownTo(shown);
            });
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    action();
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::sendPostedEvents();
        if (!QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) break;
    }
    qApp->removeEventFilter(&watch);
    return watch.seen;
}

// Records every message box and question instead of showing it; questions
// get `answer`. Restores the real boxes when destroyed.
class MessageRecorder {
public:
    explicit MessageRecorder(bool answer = false) {
        SetMessageResponder([this, answer](const QString& kind, const QString& text, const QString& caption) {
            kinds.append(kind);
            texts.append(text);
            captions.append(caption);
            return answer;
        });
    }
    ~MessageRecorder() { SetMessageResponder({}); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    QStringList kinds;
    QStringList texts;
    QStringList captions;
};

} // namespace vantorly::testing

// main() of a GUI test program: environment first, then the client's own
// application object (with its error handler), then the test class.
#define VANTORLY_GUI_TEST_MAIN(TestClass)                                                                    \
    int main(int argc, char** argv) {                                                                        \
        vantorly::testing::TestEnvironment env;                                                              \
        vantorly::testing::guiEnvironment() = &env;                                                          \
        vantorly::PrepareApplication();                                                                      \
        vantorly::TApplication app(argc, argv);                                                              \
        TestClass tc;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
