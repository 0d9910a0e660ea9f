#pragma once
// What the Qt Test programs of the client share: a main() that prepares the
// test environment before the application object exists, and helpers that
// answer modal dialogs and message boxes.
#include "TestEnvironment.h"
#include "uApplication.h"
#include "uMessages.h"

#include <QApplication>
#include <QDeadlineTimer>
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

// Runs `action` on the next modal dialog of class T as soon as it is shown
// (inside its exec()). Gives up silently after timeoutMs; the test then
// fails on what the dialog did not do.
template <class T = QWidget> void whenModal(std::function<void(T*)> action, int timeoutMs = 10000) {
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    auto poll = std::make_shared<std::function<void()>>();
    // A poll left over from a test that already ended (failed before its
    // dialog came) must not act in the next test with its dangling captures.
    const QByteArray owner = QTest::currentTestFunction();
    *poll = [action, deadline, poll, owner]() {
        if (owner != QTest::currentTestFunction()) {
            *poll = nullptr;
            return;
        }
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            action(w);
            *poll = nullptr; // breaks the self-reference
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
