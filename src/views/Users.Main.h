#pragma once
// The users window: every user (or the active ones), added, changed and
// deleted through the user dialog. Administrators only: the main window
// offers it to them alone, and opening it checks the role again.
#include "uMaintWindow.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#include "uSingleListView.h"
#endif

#include <QColor>

#include <optional>
#include <vector>

class QAction;
class QMenu;
class QToolButton;

namespace vantorly {

class TVirtualList;

class TUsersMain : public TMaintWindow {
    Q_OBJECT
public:
    static constexpr const char* LayoutName = "vstUsers";

    // Creates the window (which loads its layout and its users), runs it
    // modally, saves the list's layout and frees it. A user who is not an
    // administrator is told so and gets no window.
    static int OpenWindow(QWidget* parent = nullptr, services::Session& session = services::TheSession());

    explicit TUsersMain(services::Session& session = services::TheSession(), QWidget* parent = nullptr);

    void Reload();
    bool ActiveOnly() const { return activeOnly_; }

    static std::vector<TColumnDef<TOrmUser>> UserColumns();
    static std::optional<QColor> vstUserBeforeCellPaint(const TOrmUser& user);

    // ---- event handlers --------------------------------------------------
    void act_AddExecute();
    void act_EditExecute();
    void act_DeleteExecute();
    void act_CloseExecute();
    void act_ShowActiveOnlyExecute();
    void vstUserGetPopupMenu(const QPoint& globalPos);

    TSingleListView<TOrmUser>* ListView() const { return view_; }
    QString StatusText() const;

    // ---- widgets (object names as in the form) ---------------------------
    TVirtualList* vstUser = nullptr;
    QAction* act_Add = nullptr;
    QAction* act_Edit = nullptr;
    QAction* act_Delete = nullptr;
    QAction* act_Close = nullptr;
    QAction* act_ShowActiveOnly = nullptr;
    QToolButton* tb_Add = nullptr;
    QToolButton* tb_Edit = nullptr;
    QToolButton* tb_Delete = nullptr;
    QMenu* pum_Bin = nullptr;
    QMenu* mnu_File = nullptr;
    QMenu* mnu_Users = nullptr;

private:
    // The edit action on the selected user, and a double click on a row.
    void editUser(TOrmUser& user);

    services::Session& session_;
    bool activeOnly_ = true;
    TSingleListView<TOrmUser>* view_ = nullptr;
};

} // namespace vantorly
