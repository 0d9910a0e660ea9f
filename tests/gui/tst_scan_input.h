#pragma once
// What a counter scanner sends into a view's filter box, the characters and
// then Enter, for the views' scanner tests. Whatever modal dialog opens on
// the way is recorded and closed at once, so that a scan which wrongly opens
// an editor fails the test instead of waiting for a click nobody makes.
#include "GuiTest.h"
#include "uVirtualList.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace vantorly::testing {

struct ScanOutcome {
    bool typedIntoFilter = false; // the filter box had the keyboard focus
    QString dialog;               // class of the modal dialog that opened; empty: none
    QStringList messages;         // message boxes shown
};

inline ScanOutcome scanInto(QLineEdit* filter, const QString& text) {
    ScanOutcome out;
    MessageRecorder messages;
    filter->window()->activateWindow();
    (void)QTest::qWaitForWindowActive(filter->window(), 2000);
    filter->setFocus(Qt::OtherFocusReason);
    out.typedIntoFilter = QApplication::focusWidget() == filter;
    QTest::keyClicks(filter, text);
    // Shared, not on this stack: the poll may outlive the call by its deadline.
    auto dialog = std::make_shared<QString>();
    whenModal<QDialog>([dialog](QDialog* d) { *dialog = QString::fromLatin1(d->metaObject()->className()); },
                       300);
    QTest::keyClick(filter, Qt::Key_Return);
    // A dialog opened later than the key press (a queued call) still counts.
    QTest::qWait(50);
    out.dialog = *dialog;
    out.messages = messages.texts;
    return out;
}

// The node's row lies within the list's visible height.
inline bool rowInView(TVirtualList* list, int node) {
    const int row = list->RowOfNode(node);
    if (row < 0) return false;
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    return rect.isValid() && rect.top() >= 0 && rect.bottom() < list->viewport()->height();
}

} // namespace vantorly::testing
