#include "uActions.h"

#include "uApplication.h"
#include "uResources.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace vantorly {

QAction* MakeAction(QWidget* owner, const char* objectName, const QString& caption,
                    std::function<void()> handler) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(objectName));
    owner->addAction(a);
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
    QObject::connect(action, &QAction::changed, entry,
                     [action, entry] { entry->setEnabled(action->isEnabled()); });
    return entry;
}

void EnableRecordActions(const TRecordActions& actions, int selectedCount) {
    if (actions.add) actions.add->setEnabled(true);
    const bool one = selectedCount == 1;
    if (actions.edit) actions.edit->setEnabled(one);
    if (actions.remove) actions.remove->setEnabled(one);
}

} // namespace vantorly
