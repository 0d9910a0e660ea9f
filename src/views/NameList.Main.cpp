/*
 * Supplies what a named-record window needs whatever its record type: the actions, the active-only
 * switch and the window around the list. The view's constructor makes the actions and the popup
 * menu; Build then puts the same action objects into the menu bar and tool bar, installs the view
 * and loads it. Add, Edit and Delete are pure virtual in the view, so the record-specific list has
 * to supply them.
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
    using V = TNameListView;
    act_Add = MakeAction(this, "act_Add", QStringLiteral("&Add"), ImageIndex::Add, &V::act_AddExecute);
    act_Edit = MakeAction(this, "act_Edit", QStringLiteral("&Edit"), ImageIndex::Edit, &V::act_EditExecute);
    act_Delete =
        MakeAction(this, "act_Delete", QStringLiteral("&Delete"), ImageIndex::Delete, &V::act_DeleteExecute);
    act_ShowActiveOnly = MakeAction(this, "act_ShowActiveOnly", QStringLiteral("Show Active Only"),
                                    &V::act_ShowActiveOnlyExecute);
    act_ShowActiveOnly->setCheckable(true);
    act_ShowActiveOnly->setChecked(activeOnly_); // every opening starts with active records only
    act_Close =
        MakeAction(this, "act_Close", QStringLiteral("E&xit"), ImageIndex::Cancel, &V::act_CloseExecute);

    pum_List = new QMenu(this);
    pum_List->setObjectName(popupName);
    pum_List->addActions({act_Add, act_Edit, act_Delete});
}

TNameListView::~TNameListView() = default;

void TNameListView::act_ShowActiveOnlyExecute() {
    // The action checks and unchecks itself; checked is active records only.
    const bool activeOnly = act_ShowActiveOnly->isChecked();
    if (activeOnly == activeOnly_) return;
    // Stored before Reload, because the list call reads activeOnly_ when it fetches.
    activeOnly_ = activeOnly;
    Reload();
}

// window() is the top-level window, so Exit closes all of it and not just this view.
void TNameListView::act_CloseExecute() { window()->close(); }

// ---- the window -------------------------------------------------------------------

TNameListMain::TNameListMain(QWidget* parent) : TMaintWindow(QString(), parent) {}

void TNameListMain::Build(TNameListView* view, const QString& caption) {
    view_ = view;
    setWindowTitle(caption);
    mnu_File = AddMenu(QStringLiteral("File"), "mnu_File", {view->act_Close});
    // The caption "Bins" gives the object name "mnu_Bins".
    mnu_Records =
        AddMenu(caption, qPrintable(QStringLiteral("mnu_") + caption),
                {view->act_Add, view->act_Edit, view->act_Delete, nullptr, view->act_ShowActiveOnly});
    AddToolButtons({view->act_Add, view->act_Edit, view->act_Delete});
    SetView(view);
    view->List()->setFocus();
    // Last, once the view is installed: an error of this first load is shown and the window stays.
    Guarded([view] { view->Reload(); });
}

} // namespace vantorly
