/*
 * Puts a view's tool bar, filter strip, content and status bar into one column, and connects its
 * lists to menus, keys, filter and reload. A derived view calls BuildFrame once, registers its
 * lists with AddList and may give them menus with SetPopup; lists_, mainList_ and popups_ then
 * drive reloading, filtering, layouts and menus. Reload goes through PrepareReload, the emptying
 * of the lists, FetchAll and ShowFetched. For a key press, runKey applies the popup's selection
 * rule and the role's lock before it triggers an action.
 */
#include "uViewBase.h"

#include "uApplication.h"
#include "uFilterStrip.h"
#include "uFontScale.h"
#include "uListExport.h"
#include "uListPane.h"
#include "uSearchText.h"
#include "uVirtualList.h"

#include "Session.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QHBoxLayout>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace vantorly {

TViewBase::TViewBase(QWidget* parent) : TViewForm(parent) {
    // Made with the view, so that a view may fill it before or after its
    // frame is laid out.
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setVisible(false);
}
TViewBase::~TViewBase() = default;

void TViewBase::AddToolButtons(const QList<QAction*>& actions) {
    ToolBar1->addActions(actions);
    for (QAction* a : actions)
        if (QWidget* button = ToolBar1->widgetForAction(a))
            button->setObjectName(QStringLiteral("tb_") + a->objectName().section(QLatin1Char('_'), 1));
    ToolBar1->setVisible(!ToolBar1->actions().isEmpty());
}

// Call this once, as it installs the view's layout and status bar. Without a filter pnl_Filter
// stays null, which the filter methods test for.
void TViewBase::BuildFrame(QWidget* content, const QList<int>& panelWidths, bool withFilter) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    if (withFilter) {
        pnl_Filter = new TFilterStrip(this);
        layout->addWidget(pnl_Filter);
        connect(pnl_Filter->edt_Filter, &QLineEdit::textChanged, this,
                [this] { Guarded([this] { edt_FilterChange(); }); });
        connect(pnl_Filter->btn_FilterClear, &QPushButton::clicked, this,
                [this] { Guarded([this] { btn_FilterClearClick(); }); });
        // "Search All Fields" changes what every filter finds: the text is
        // applied again.
        connect(&SearchAllFieldsNotifier(), &TSearchAllFieldsNotifier::Changed, this,
                [this] { Guarded([this] { edt_FilterChange(); }); });
    }
    layout->addWidget(content, 1);

    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // LeaveReloadKeyToWindow finds the shortcut by this name.
    reload->setObjectName(QStringLiteral("key_Reload"));
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] { Guarded([this] { Reload(); }); });
    // These handlers use pnl_Filter without a test, so they are made only when the strip exists.
    if (pnl_Filter)
        for (const QKeySequence& key : {QKeySequence(QKeySequence::Find), QKeySequence(Qt::Key_F3)}) {
            auto* find = new QShortcut(key, this);
            find->setContext(Qt::WidgetWithChildrenShortcut);
            connect(find, &QShortcut::activated, this, [this] {
                pnl_Filter->edt_Filter->setFocus(Qt::ShortcutFocusReason);
                pnl_Filter->edt_Filter->selectAll();
            });
        }

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const int count = panelWidths.isEmpty() ? 1 : int(panelWidths.size());
    // No panel asks for more than its share of the screen, so that a window
    // of these panels still fits a small screen or a large scale factor.
    int share = std::numeric_limits<int>::max();
    // With 4 panels on a screen 1320 pixels wide, each may ask for at most (1320 - 40) / 4 = 320.
    // The floor of 40 keeps the share positive on a tiny screen; without a screen there is no cap.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        share = std::max(40, (screen->availableGeometry().width() - 40) / count);
    for (int i = 0; i < count; ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        if (panelWidths.isEmpty())
            StatusBar1->addWidget(panel, 1);
        else {
            panel->setMinimumWidth(std::min(FontScaled(panel, panelWidths[i]), share));
            StatusBar1->addWidget(panel);
        }
        // The position in panels_ is the panel number that SetPanel and PanelText take.
        panels_.push_back(panel);
    }
    layout->addWidget(StatusBar1);
}

// The view keeps only a pointer, so the list must live as long as the view uses it. SetPopup may
// come before or after: before, its popup is kept; after, it replaces the default one made here.
void TViewBase::AddList(TListPaneBase& list, bool mainList) {
    lists_.push_back(&list);
    // The header's menu from the keyboard: the column chooser and the sort
    // that clicks on the header give.
    if (list.Options().columnChooser || list.Options().sortable) {
        auto* headerKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F10), list.Tree());
        headerKey->setObjectName(QStringLiteral("key_HeaderMenu"));
        headerKey->setContext(Qt::WidgetShortcut);
        connect(headerKey, &QShortcut::activated, this, [this, &list] { Guarded([&] { ShowHeaderMenu(list); }); });
    }
    if (mainList) mainList_ = &list;
    list.LoadLayout();
    // Every list can go out; a list without a popup of its own (SetPopup)
    // gets one that offers just that.
    if (!list.onPopup) {
        auto* menu = new QMenu(this);
        AddListExportEntries(menu, list);
        list.onPopup = [menu](const QPoint& pos) { menu->popup(pos); };
    }
}

void TViewBase::ShowHeaderMenu(TListPaneBase& list) {
    TVirtualList* tree = list.Tree();
    auto* menu = new QMenu(tree);
    menu->setObjectName(QStringLiteral("mnu_Header"));
    // popup returns while the menu is still open, so the menu lives on the heap and deletes itself
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    int first = -1;
    for (int c = 0; c < tree->ColumnCount() && first < 0; ++c)
        if (tree->IsColumnVisible(c)) first = c;
    // HeaderClick takes a column even for the chooser, so column 0 stands in when no column is
    // visible.
    if (first < 0) first = 0;
    if (list.Options().columnChooser)
        menu->addAction(QStringLiteral("&Columns..."), this, [&list, first] {
            Guarded([&] { list.HeaderClick(first, Qt::RightButton, Qt::NoModifier); });
        });
    if (list.Options().sortable) {
        QMenu* sort = menu->addMenu(QStringLiteral("&Sort By"));
        sort->setObjectName(QStringLiteral("mnu_SortBy"));
        // c is the column's own index, not its place on screen, so an entry still sorts the right
        // column after columns were moved.
        for (int c = 0; c < tree->ColumnCount(); ++c)
            if (tree->IsColumnVisible(c))
                sort->addAction(tree->ColumnText(c), this, [&list, c] {
                    Guarded([&] { list.HeaderClick(c, Qt::LeftButton, Qt::NoModifier); });
                });
    }
    menu->popup(tree->mapToGlobal(QPoint(0, 0)));
}

void TViewBase::Reload() {
    TWaitCursor wait;
    // This runs before the lists are emptied, and if it throws, the old rows stay.
    PrepareReload();
    for (TListPaneBase* list : lists_)
        list->Empty();
    try {
        FetchAll();
    } catch (...) {
        ShowFetched();
        throw;
    }
    ShowFetched();
}

void TViewBase::SaveLayouts() {
    for (TListPaneBase* list : lists_)
        list->SaveLayout();
}

void TViewBase::ApplyFilter(const std::string& upperText) {
    if (mainList_) mainList_->ApplyFilter(upperText);
}

void TViewBase::edt_FilterChange() {
    if (pnl_Filter) ApplyFilter(pnl_Filter->FilterText());
}

void TViewBase::btn_FilterClearClick() {
    if (!pnl_Filter) return;
    // Setting an empty box to empty text emits no textChanged, so the filter is applied directly
    // here.
    if (pnl_Filter->edt_Filter->text().isEmpty())
        edt_FilterChange();
    else
        pnl_Filter->edt_Filter->setText(QString()); // runs edt_FilterChange itself
}

void TViewBase::SetPanel(int panel, const QString& text) {
    if (panel >= 0 && panel < int(panels_.size())) panels_[std::size_t(panel)]->setText(text);
}

QWidget* TViewBase::AddListTab(QTabWidget* tabs, const char* objectName, const QString& caption,
                               QWidget* list, QWidget* side) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(objectName));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list, 1);
    if (side) layout->addWidget(side);
    tabs->addTab(page, caption);
    return page;
}

void TViewBase::SetPopup(TListPaneBase& list, TListPopup popup) {
    // These copies are taken first, because popup is moved into popups_ below.
    QMenu* menu = popup.menu;
    const bool shared = popup.sharedActions;
    const TRecordActions actions = popup.actions;
    for (QAction* a : {actions.add, actions.remove})
        if (a && WriteRightOf(a) == TWriteRight::None) MarkWrite(a);
    popups_.push_back({&list, std::move(popup), {}});
    // The handler looks the entry up again by its list instead of keeping a pointer to it, since
    // popups_ may move its entries when it grows.
    list.onPopup = [this, &list](const QPoint& pos) { ShowPopup(list, pos); };
    AddListExportEntries(menu, list);

    QWidget* tree = list.Tree();
    // Each shortcut belongs to the tree and works only while the tree itself has the focus, so
    // several lists in one view can use the same keys.
    const auto key = [this, tree](const QKeySequence& sequence, const char* name, std::function<void()> run) {
        auto* shortcut = new QShortcut(sequence, tree);
        shortcut->setObjectName(QString::fromLatin1(name));
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [run = std::move(run)] { Guarded(run); });
    };
    for (const QKeySequence& enter : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        key(enter, "key_Open", [this, &list, edit = actions.edit] {
            // onDoubleClick is read at the key press, so a handler set after SetPopup counts too.
            // Without one, Enter runs the edit action through runKey, which does nothing if that
            // action is null.
            if (list.onDoubleClick) {
                if (list.SelectedCount() != 1) return;
                const int node = list.Tree()->FirstSelectedNode();
                if (node >= 0) list.onDoubleClick(node);
            } else
                runKey(list, edit);
        });
    if (actions.remove)
        key(QKeySequence(Qt::Key_Delete), "key_Delete", [this, &list, a = actions.remove] { runKey(list, a); });
    if (actions.add)
        key(QKeySequence(QKeySequence::New), "key_Add", [this, &list, a = actions.add] { runKey(list, a); });

    // Only the actions that ShowPopup noted are enabled again, so one that was off before the menu
    // opened stays off. QPointer turns null when an action is deleted in the meantime.
    if (shared)
        connect(menu, &QMenu::aboutToHide, this, [this, menu] {
            for (Popup& p : popups_)
                if (p.popup.menu == menu) {
                    for (const QPointer<QAction>& a : p.disabled)
                        if (a) a->setEnabled(true);
                    p.disabled.clear();
                }
        });
}

void TViewBase::SetItemLineKey(TListPaneBase& list, QAction* action) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Insert), list.Tree());
    shortcut->setObjectName(QStringLiteral("key_Insert"));
    shortcut->setContext(Qt::WidgetShortcut);
    // The lock is tested first, because the enabling below must not reach a locked action.
    // Enabling is needed since trigger does nothing on a disabled action. One selected row or more
    // is enough here, unlike in runKey.
    connect(shortcut, &QShortcut::activated, this, [&list, action = QPointer<QAction>(action)] {
        if (!action || IsLockedAction(action) || list.SelectedCount() < 1) return;
        action->setEnabled(true);
        Guarded([&] { action->trigger(); });
    });
}

// Add runs with any selection, while the other actions need exactly one selected row: with 0 or 2
// selected, Delete is ignored.
void TViewBase::runKey(const TListPaneBase& list, QAction* action) {
    if (!action || IsLocked(action)) return;
    const TListPopup* popup = nullptr;
    for (const Popup& p : popups_)
        if (p.list == &list) popup = &p.popup;
    if (!popup) return;
    // The record rule of the popup, without touching what a menu bar shows.
    if (action != popup->actions.add && list.SelectedCount() != 1) return;
    // An earlier menu may have left the action disabled, and trigger does nothing on a disabled
    // action.
    action->setEnabled(true);
    action->trigger();
}

void TViewBase::LockActions(const std::vector<QAction*>& actions, const QString& why) {
    for (QAction* a : actions)
        LockAction(a, why);
}

bool TViewBase::IsLocked(const QAction* action) const { return IsLockedAction(action); }

// The order follows the SetPopup calls, add before remove; an action used in two popups appears
// twice.
std::vector<QAction*> TViewBase::PopupWriteActions() const {
    std::vector<QAction*> writes;
    for (const Popup& p : popups_)
        for (QAction* a : {p.popup.actions.add, p.popup.actions.remove})
            if (a) writes.push_back(a);
    return writes;
}

void TViewBase::ApplyRole(const services::Session& session) { LockWrites(this, session); }

void TViewBase::LeaveReloadKeyToWindow() {
    // An empty key sequence switches the shortcut off but keeps the object. Call this after
    // BuildFrame, which makes it; looking at direct children only leaves views nested inside this
    // one alone.
    for (QShortcut* key : findChildren<QShortcut*>(QStringLiteral("key_Reload"), Qt::FindDirectChildrenOnly))
        key->setKey(QKeySequence());
}

void TViewBase::showEvent(QShowEvent* event) {
    TViewForm::showEvent(event);
    // Without a main list the first registered one takes the focus, which its keys need in order
    // to work. A child that already has the focus keeps it.
    TListPaneBase* list = mainList_ ? mainList_ : (lists_.empty() ? nullptr : lists_.front());
    if (!list) return;
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus)) list->Tree()->setFocus(Qt::OtherFocusReason);
}

void TViewBase::ShowPopup(const TListPaneBase& list, const QPoint& globalPos) {
    for (Popup& p : popups_) {
        if (p.list != &list) continue;
        const QList<QAction*> entries = p.popup.menu->actions();
        // Taken before the rules run, to tell what they switch off from what was off already: with
        // Add, Edit and Delete on and two rows selected, Edit and Delete go into disabled.
        std::vector<QAction*> enabledBefore;
        for (QAction* a : entries)
            if (a->isEnabled()) enabledBefore.push_back(a);
        EnableRecordActions(p.popup.actions, list.SelectedCount());
        if (p.popup.prepare) p.popup.prepare();
        if (p.popup.sharedActions)
            for (QAction* a : enabledBefore)
                if (!a->isEnabled()) p.disabled.emplace_back(a);
        // popup returns at once, so shared entries are enabled again by the aboutToHide handler,
        // not here.
        p.popup.menu->popup(globalPos);
        return;
    }
}

QString TViewBase::PanelText(int panel) const {
    return panel >= 0 && panel < int(panels_.size()) ? panels_[std::size_t(panel)]->text() : QString();
}

} // namespace vantorly
