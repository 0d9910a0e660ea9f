#pragma once
// Actions of a view or window: named as in the form, each handler run with
// the error handler around it. An action without a handler stands disabled
// until its feature exists.
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace vantorly {

QAction* MakeAction(QWidget* owner, const char* objectName, const QString& caption,
                    std::function<void()> handler);
// The same with a picture of the shared multi-size image list.
QAction* MakeAction(QWidget* owner, const char* objectName, const QString& caption, int image,
                    std::function<void()> handler);
// A menu entry of its own (with its own object name) that runs `action` and
// follows its enabled state.
QAction* AddRunner(QMenu* menu, QAction* action, const char* objectName);

} // namespace vantorly
