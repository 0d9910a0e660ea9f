#pragma once
// The login-log window: the newest login entries, as many as the list limit
// (50 unless the user chose another; the choice is kept in the settings).
// Administrators can delete selected entries.
#include "uMaintWindow.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#include "uSingleListView.h"
#endif

#include <vector>

class QAction;
class QMenu;
class QToolButton;

namespace vantorly {

class TVirtualList;

class TUserLogsMain : public TMaintWindow {
    Q_OBJECT
public:
    static constexpr const char* LayoutName = "vstUserLogs";

    // Creates the window (which loads its layout and the entries), runs it
    // modally, saves the list's layout and frees it.
    static int OpenWindow(QWidget* parent = nullptr, services::Session& session = services::TheSession());

    explicit TUserLogsMain(services::Session& session = services::TheSession(), QWidget* parent = nullptr);

    void Reload();
    int Limit() const { return limit_; }

    static std::vector<TColumnDef<TOrmUserLogs>> UserLogColumns();

    // ---- event handlers --------------------------------------------------
    void act_DeleteExecute();
    void act_CloseExecute();
    void act_SetListLimitExecute();
    void vstUserLogsGetPopupMenu(const QPoint& globalPos);

    TSingleListView<TOrmUserLogs>* ListView() const { return view_; }

    // ---- widgets (object names as in the form) ---------------------------
    TVirtualList* vstUserLogs = nullptr;
    QAction* act_Delete = nullptr;
    QAction* act_Close = nullptr;
    QAction* act_SetListLimit = nullptr;
    QToolButton* tb_Add = nullptr;
    QToolButton* tb_Edit = nullptr;
    QToolButton* tb_Delete = nullptr;
    QMenu* pum_UserLogs = nullptr;
    QMenu* mnu_File = nullptr;
    QMenu* mnu_Users = nullptr;

private:
    bool isAdministrator() const;
    void showCounts();

    services::Session& session_;
    int limit_;
    TSingleListView<TOrmUserLogs>* view_ = nullptr;
};

} // namespace vantorly
