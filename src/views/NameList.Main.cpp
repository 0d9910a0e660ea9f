/*
 * Builds what the record lists share: the actions, the popup menu, the active-only switch and the
 * window around them. The order of calls matters: the view's constructor makes the actions, the
 * derived class then passes its list to BuildView, and only after that can TNameListMain::Build
 * put the actions into menus and load the rows. A reload takes the selected ID beforehand and
 * gives it back to the derived class afterwards to select the row again.
 */
#include "NameList.Main.h"

#include "uActions.h"
#include "uApplication.h"
#include "uFilterStrip.h"
#include "uResources.h"
#include "uVirtualList.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace vantorly {

// ---- the list part -------------------------------------------------------------

TNameListView::TNameListView(QWidget* parent, const QString& popupName) : TViewBase(parent) {
    // The handler is called through `this` when the action fires, so the pure virtual ones reach
    // the derived class's override. A negative image leaves the action without an icon.
    auto action = [this](const char* name, const QString& caption, int image,
                         void (TNameListView::*handler)()) {
        QAction* a = MakeAction(this, name, caption, [this, handler] { (this->*handler)(); });
        if (image >= 0) a->setIcon(Resources().il_MultiSize.icon(image));
        return a;
    };
    act_Add = action("act_Add", QStringLiteral("&Add"), ImageIndex::Add, &TNameListView::act_AddExecute);
    act_Edit = action("act_Edit", QStringLiteral("&Edit"), ImageIndex::Edit, &TNameListView::act_EditExecute);
    act_Delete = action("act_Delete", QStringLiteral("&Delete"), ImageIndex::Delete,
                        &TNameListView::act_DeleteExecute);
    act_ShowActiveOnly = action("act_ShowActiveOnly", QStringLiteral("Show Active Only"), -1,
                                &TNameListView::act_ShowActiveOnlyExecute);
    act_ShowActiveOnly->setCheckable(true);
    act_ShowActiveOnly->setChecked(activeOnly_); // every opening starts with active records only
    act_Close =
        action("act_Close", QStringLiteral("E&xit"), ImageIndex::Cancel, &TNameListView::act_CloseExecute);

    pum_List = new QMenu(this);
    pum_List->setObjectName(popupName);
    pum_List->addActions({act_Add, act_Edit, act_Delete});
    // The popup rule disables Edit and Delete without exactly one selected
    // row; the menu bar and the tool bar share these actions, so they come
    // back when the popup closes.
    connect(pum_List, &QMenu::aboutToHide, this, [this] {
        act_Edit->setEnabled(true);
        act_Delete->setEnabled(true);
    });
}

TNameListView::~TNameListView() = default;

void TNameListView::BuildView(TVirtualList* list) {
    // Kept first: showCount and GetPopupMenu use list_ without a null check, so BuildView has to
    // run before either.
    list_ = list;
    BuildFrame(list, {});
    pnl_Filter->edt_Filter->setMinimumWidth(0);
    pnl_Filter->edt_Filter->setFixedWidth(225);
}

// Runs before the rows are replaced, while the selection can still be read.
void TNameListView::PrepareReload() { rememberedID_ = selectedID(); }

void TNameListView::RestoreSelection() { restoreSelection(rememberedID_); }

// The text needs a %1 for the row count: "Bin Records = %1" with 12 rows becomes "Bin Records =
// 12".
void TNameListView::showCount(const QString& statusText) { SetPanel(0, statusText.arg(list_->NodeCount())); }

void TNameListView::GetPopupMenu(const QPoint& globalPos) {
    act_Add->setEnabled(true);
    const bool one = list_->SelectedCount() == 1;
    act_Edit->setEnabled(one);
    act_Delete->setEnabled(one);
    // popup() returns at once with the menu still open, which is why Edit and Delete are enabled
    // again on aboutToHide and not after this call.
    pum_List->popup(globalPos);
}

void TNameListView::act_ShowActiveOnlyExecute() {
    // The action checks and unchecks itself; checked is active records only.
    const bool activeOnly = act_ShowActiveOnly->isChecked();
    if (activeOnly == activeOnly_) return;
    // Set before Reload, because the fetch passes this flag to the list call.
    activeOnly_ = activeOnly;
    Reload();
}

// window() is the top-level window, so the whole window closes and not just this view.
void TNameListView::act_CloseExecute() { window()->close(); }

// ---- the window -------------------------------------------------------------------

TNameListMain::TNameListMain(QWidget* parent) : TMaintWindow(QString(), parent) {}

void TNameListMain::Build(TNameListView* view, const QString& caption) {
    view_ = view;
    setWindowTitle(caption);
    mnu_File = AddMenu(QStringLiteral("File"), "mnu_File", {view->act_Close});
    mnu_Records =
        AddMenu(caption, qPrintable(QStringLiteral("mnu_") + caption),
                {view->act_Add, view->act_Edit, view->act_Delete, nullptr, view->act_ShowActiveOnly});
    AddToolButtons({view->act_Add, view->act_Edit, view->act_Delete});
    SetView(view);
    view->List()->setFocus();
    // Comes last, when the view already sits in the window with its menus.
    Guarded([view] { view->Reload(); });
}

} // namespace vantorly
