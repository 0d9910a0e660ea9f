#pragma once
// Actions of a view or window: named as in the form, each handler run with
// the error handler around it. An action without a handler stands disabled
// until its feature exists.
#include <QString>

#include <functional>
#include <type_traits>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace vantorly {

namespace services {
class Session;
}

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

// ---- actions that change data ---------------------------------------------------
// What the logged-in user's role must allow for an action, or a dialog's
// save, to change data on the server. The server checks every call itself;
// this only keeps the client from offering what would be refused.
enum class TWriteRight {
    None,    // open to every role (reading, one's own password)
    Records, // Administrator and User: the workshop's records
    Users,   // Administrator: the users and their roles
};

// Marks an action as one that writes, with the right it needs. The marks are
// the one list of what writes: LockWrites disables what a role lacks.
void MarkWrite(QAction* action, TWriteRight right = TWriteRight::Records);
TWriteRight WriteRightOf(const QAction* action);
bool RoleAllows(const services::Session& session, TWriteRight right);
// Why a role lacks the right: the tooltip of what it keeps disabled.
QString RoleRefusalText(TWriteRight right);

// Disables `action` for good with `why` as its tooltip and status text:
// whatever enables it later (a popup's rule, a new selection, a menu bar
// giving back what a popup disabled) leaves it disabled. The menus that show
// it show their tooltips, so that the reason can be read there too.
void LockAction(QAction* action, const QString& why);
bool IsLockedAction(const QAction* action);
// Locks every action of `owner` and of its children that is marked with a
// right the session's role lacks.
void LockWrites(QObject* owner, const services::Session& session);

} // namespace vantorly
