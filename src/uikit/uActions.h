#pragma once
// Actions of a view or window: named as in the form, each handler run with
// the error handler around it. An action without a handler stands disabled
// until its feature exists.
#include <QString>

#include <functional>
#include <type_traits>

class QAction;
class QMenu;
class QWidget;

namespace vantorly {

QAction* MakeAction(QWidget* owner, const char* objectName, const QString& caption,
                    std::function<void()> handler);
// The same with a picture of the shared multi-size image list (none for -1).
QAction* MakeAction(QWidget* owner, const char* objectName, const QString& caption, int image,
                    std::function<void()> handler);
// An action whose handler is a member function of its owner (a view's or a
// window's act_...Execute); a null handler leaves it disabled.
template <class Owner>
QAction* MakeAction(Owner* owner, const char* objectName, const QString& caption, int image,
                    void (std::type_identity_t<Owner>::*handler)()) {
    return MakeAction(static_cast<QWidget*>(owner), objectName, caption, image,
                      handler ? std::function<void()>([owner, handler] { (owner->*handler)(); })
                              : std::function<void()>());
}
template <class Owner>
QAction* MakeAction(Owner* owner, const char* objectName, const QString& caption,
                    void (std::type_identity_t<Owner>::*handler)()) {
    return MakeAction(owner, objectName, caption, -1, handler);
}
// A menu entry of its own (with its own object name) that runs `action` and
// follows its enabled state.
QAction* AddRunner(QMenu* menu, QAction* action, const char* objectName);

// The record actions of a list; any of them may be missing.
struct TRecordActions {
    QAction* add = nullptr;
    QAction* edit = nullptr;
    QAction* remove = nullptr;
};

// The rule of every record list's popup as it opens: Add always, Edit and
// Delete with exactly one row selected.
void EnableRecordActions(const TRecordActions& actions, int selectedCount);

} // namespace vantorly
