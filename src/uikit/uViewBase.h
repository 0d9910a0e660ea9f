#pragma once
// The base of every list view: a tool bar and the filter strip above its
// content, the status bar below, the lists it registers (their layouts loaded
// at creation and saved at teardown), their popup menus, and the reload, which empties
// every list, makes the view's list calls and shows what came back.
#include "ViewForm.h"
#include "uActions.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPoint;
class QStatusBar;
class QTabWidget;
class QToolBar;

namespace vantorly {

namespace services {
class Session;
}

class TFilterStrip;
class TListPaneBase;

// The popup menu of one list and what decides its entries as it opens.
struct TListPopup {
    QMenu* menu = nullptr;
    // Enabled by the record rule: Add always, Edit and Delete with exactly
    // one row selected.
    TRecordActions actions = {};
    // The view's rules for its other entries, run after the record rule.
    std::function<void()> prepare = {};
    // The entries are shared with a menu bar or a tool bar: what the rules
    // disabled is enabled again when the menu closes, so that those keep
    // offering it (and say what is missing when it runs).
    bool sharedActions = false;
};

class TViewBase : public TViewForm {
    Q_OBJECT
public:
    explicit TViewBase(QWidget* parent = nullptr);
    ~TViewBase() override;

    // Runs PrepareReload, empties every list and releases its records, makes
    // the list calls (FetchAll) and shows the result (ShowFetched). A call
    // that throws (the server gone) still leaves the view consistent: what
    // was fetched is shown, with its counts and totals, and the error goes on
    // to the error handler.
    void Reload() final;
    // Every registered list's layout; one failed save does not keep the
    // others from theirs.
    void SaveLayouts() override;

    // Filters the main list with an upper-cased text.
    virtual void ApplyFilter(const std::string& upperText);
    virtual void edt_FilterChange();
    void btn_FilterClearClick();

    QString PanelText(int panel) const;

    // The popup of one of the view's lists (a window may give its own menu
    // and actions for the list of its view): a right click on the list, or
    // ShowPopup, applies the rules and opens the menu there. The menu is
    // complete when it is given.
    // The list's keys come with it, while the list has the focus: Enter runs
    // the double click on the selected row (edit, or open a document), Delete
    // the delete action, Ctrl+N the add action, each under the same rules as
    // in the popup.
    void SetPopup(TListPaneBase& list, TListPopup popup);
    // The action that adds an item line from the list's selected row (puts a
    // stock item on a job): Insert in the list runs it, with a row selected,
    // unless the role keeps it locked. Ctrl+N stays the list's own add.
    void SetItemLineKey(TListPaneBase& list, QAction* action);
    void ShowPopup(const TListPaneBase& list, const QPoint& globalPos);
    // The header's menu of a list (Ctrl+Shift+F10 in the list): "Columns..."
    // opens the column chooser, "Sort By" sorts as a click on that column's
    // header does.
    void ShowHeaderMenu(TListPaneBase& list);

    // The write actions of a user who may not run them: disabled from now on,
    // whatever the popup rules say, with `why` as their tooltip.
    void LockActions(const std::vector<QAction*>& actions, const QString& why);
    bool IsLocked(const QAction* action) const;
    // Every add and delete action given to SetPopup so far.
    std::vector<QAction*> PopupWriteActions() const;
    // Locks the view's write actions whose right the session's role lacks:
    // the add and delete action of every popup (SetPopup marks them as
    // writes, unless they carry a mark already) and every action the view
    // marked itself (MarkWrite).
    void ApplyRole(const services::Session& session);
    // The window that hosts the view reloads it on F5 itself: the view's own
    // F5 steps aside, so that one press reloads once.
    void LeaveReloadKeyToWindow();

    // Buttons of the view's own actions on ToolBar1, in this order, each
    // named tb_ and its action's name after the first '_' (act_JobStart:
    // tb_JobStart); the tool bar shows from its first button on.
    void AddToolButtons(const QList<QAction*>& actions);

    // Above the filter strip; hidden while it holds no action.
    QToolBar* ToolBar1 = nullptr;
    TFilterStrip* pnl_Filter = nullptr;
    QStatusBar* StatusBar1 = nullptr;

protected:
    // The first step of a reload, while the lists still hold the old rows (a
    // view that remembers its selection only when it reloads).
    virtual void PrepareReload() {}
    // The list calls of a reload, in order, into the emptied lists.
    virtual void FetchAll() = 0;
    // Rows, filter, selection and whatever follows the selection.
    virtual void ShowFetched() = 0;

    // The focus goes to the main list when the view is shown without it.
    void showEvent(QShowEvent* event) override;

    // Lays the view out: tool bar (hidden until AddToolButtons), filter strip
    // (unless withFilter is false), content, status bar with panels of at
    // least these widths at the standard font (wider with a larger font or
    // scale; none: one text filling it). F5
    // reloads the view, Ctrl+F and F3 go to the filter box.
    void BuildFrame(QWidget* content, const QList<int>& panelWidths, bool withFilter = true);
    // A list of the view, in creation order; its layout is loaded now. The
    // main list is the one the filter strip filters.
    void AddList(TListPaneBase& list, bool mainList = false);
    void SetPanel(int panel, const QString& text);
    // A tab page holding a list and, at its right, an optional side panel
    // (the totals beside an item list).
    static QWidget* AddListTab(QTabWidget* tabs, const char* objectName, const QString& caption,
                               QWidget* list, QWidget* side = nullptr);

private:
    struct Popup {
        const TListPaneBase* list;
        TListPopup popup;
        // What the rules disabled while the menu is open (shared actions).
        std::vector<QPointer<QAction>> disabled;
    };

    std::vector<TListPaneBase*> lists_;
    TListPaneBase* mainList_ = nullptr;
    std::vector<QLabel*> panels_;
    std::vector<Popup> popups_;

    void runKey(const TListPaneBase& list, QAction* action);
};

} // namespace vantorly
