#include "uActions.h"

#include "uApplication.h"
#include "uResources.h"

#include "Session.h"

#include <QAction>
#include <QMenu>
#include <QVariant>
#include <QWidget>

namespace vantorly {

QAction* MakeAction(QWidget* owner, const char* objectName, const QString& caption,
                    std::function<void()> handler) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(objectName));
    owner->addAction(a);
    // An empty std::function counts as false here; calling one would throw.
    if (handler)
        QObject::connect(a, &QAction::triggered, owner, [handler = std::move(handler)] { Guarded(handler); });
    else
        a->setEnabled(false);
    return a;
}

QAction* MakeAction(QWidget* owner, const char* objectName, const QString& caption, int image,
                    std::function<void()> handler) {
    QAction* a = MakeAction(owner, objectName, caption, std::move(handler));
    if (image >= 0) a->setIcon(Resources().il_MultiSize.icon(image));
    return a;
}

QAction* AddRunner(QMenu* menu, QAction* action, const char* objectName) {
    auto* entry = menu->addAction(action->text());
    entry->setObjectName(QString::fromLatin1(objectName));
    QObject::connect(entry, &QAction::triggered, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, entry, [action, entry] {
        entry->setEnabled(action->isEnabled());
        if (IsLockedAction(action)) {
            entry->setToolTip(action->toolTip());
            entry->setStatusTip(action->statusTip());
        }
    });
    return entry;
}

void EnableRecordActions(const TRecordActions& actions, int selectedCount) {
    if (actions.add) actions.add->setEnabled(true);
    const bool one = selectedCount == 1;
    if (actions.edit) actions.edit->setEnabled(one);
    if (actions.remove) actions.remove->setEnabled(one);
}

namespace {
// Dynamic properties of a QAction: the right it needs, and its lock.
constexpr const char* WriteRightProperty = "vantorlyWriteRight";
constexpr const char* LockedProperty = "vantorlyLocked";
} // namespace

void MarkWrite(QAction* action, TWriteRight right) {
    if (action) action->setProperty(WriteRightProperty, int(right));
}

TWriteRight WriteRightOf(const QAction* action) {
    const QVariant v = action ? action->property(WriteRightProperty) : QVariant();
    return v.isValid() ? TWriteRight(v.toInt()) : TWriteRight::None;
}

bool RoleAllows(const services::Session& session, TWriteRight right) {
    switch (right) {
    case TWriteRight::None:
        return true;
    case TWriteRight::Records:
        return services::MayWrite(session);
    case TWriteRight::Users:
        return services::MayAdministerUsers(session);
    }
    return false;
}

QString RoleRefusalText(TWriteRight right) {
    return QString::fromLatin1(right == TWriteRight::Users ? services::NotAdministratorText
                                                           : services::ReadOnlyRoleText);
}

void LockAction(QAction* action, const QString& why) {
    if (!action) return;
    const bool first = !IsLockedAction(action);
    action->setProperty(LockedProperty, true);
    action->setToolTip(why);
    action->setStatusTip(why);
    action->setEnabled(false);
    if (first)
        QObject::connect(action, &QAction::changed, action, [action] {
            if (action->isEnabled()) action->setEnabled(false);
        });
    for (QObject* shown : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(shown)) menu->setToolTipsVisible(true);
}

bool IsLockedAction(const QAction* action) { return action && action->property(LockedProperty).toBool(); }

void LockWrites(QObject* owner, const services::Session& session) {
    if (!owner) return;
    for (QAction* a : owner->findChildren<QAction*>()) {
        const TWriteRight right = WriteRightOf(a);
        if (right != TWriteRight::None && !RoleAllows(session, right)) LockAction(a, RoleRefusalText(right));
    }
}

} // namespace vantorly
