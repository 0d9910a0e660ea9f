#pragma once
// The main window: tool bar, the five tab pages hosting the list views, the
// menus and their actions. Created after a successful login; closing it
// disconnects, tears the views down and saves the settings.
#include "ViewForm.h"

#include <QMainWindow>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;

namespace vantorly::services {
class SessionExpiredError;
}

namespace vantorly {

// The tab pages, in page-index order.
enum class TTabView { Jobs = 0, GenStock = 1, SerStock = 2, Clients = 3, Sites = 4 };
inline constexpr int TabViewCount = 5;

// Makes the view hosted on a tab page, owned by `page`; null while that view
// does not exist (its page stays empty and its refresh does nothing).
using TViewFactory = std::function<TViewForm*(TTabView view, QWidget* page)>;
// The program's views: Main.Views.cpp, the one place that knows their classes.
TViewForm* CreateTabView(TTabView view, QWidget* page);

// Program-wide references to the hosted views; null when absent.
extern TViewForm* JobsForm;
extern TViewForm* GenStockForm;
extern TViewForm* SerStockForm;
extern TViewForm* ClientsForm;
extern TViewForm* SitesForm;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(TViewFactory factory = CreateTabView, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Reloads the view of the active tab page, and only that one.
    void Refresh();

    QWidget* tabPage(TTabView view) const { return pages_[std::size_t(view)]; }

    // True once the window closed (or is closing) because the server ended
    // the user's account (deactivated or deleted): program start then shows
    // the login again instead of ending the program.
    bool LoginAgain() const { return loginAgain_; }

    void FormShow();
    void TabShow(int index);
    void act_ExitExecute();
    void act_ExportListExecute();
    void act_AboutExecute();
    void act_OpenBinsExecute();
    void act_OpenSuppliersExecute();
    // The sites are kept on their tab page: the menu item shows it.
    void act_OpenSitesExecute();
    void act_Users_ChangePasswordExecute();
    void act_OpenUsersExecute();
    void act_OpenUserLoginsExecute();
    void act_Jobs_ShowHiddenExecute();
    void act_Stock_ShowHiddenExecute();
    void act_Clients_ShowHiddenExecute();
    // Filter -> Search All Fields: kept in the settings, every view filters
    // its lists again.
    void act_SearchAllFieldsExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* makeAction(const char* name, const QString& caption, int image);
    void createActions();
    void createMenus();
    void createPages(const TViewFactory& factory);
    void tearDown();
    // A call met an ended server session: one message, the password again
    // for the same user, then the active tab reloads once no dialog is open
    // (a dialog still running may hold records of the view). When the
    // account itself ended, no password can help: one message, then the
    // dialogs and the window close and the login shows again.
    void sessionEnded(const services::SessionExpiredError& error);
    void reloadWhenNoDialog();
    void closeForLogin();
    // A view asked for a job or a site: its page shows (and reloads) with
    // that record selected, or says that it is not listed.
    void showRecord(const TShowRecordRequest& request);
    // The window is on screen before its first tab loads: once it is shown
    // (and exposed), the wait cursor and "Loading jobs…" in the status bar,
    // then the load; nothing when a reload came first (a tab switch).
    void fillFirstTab(int attempt);

    QWidget* pnl_ToolBar;
    QToolButton* sbtn_Refresh;
    QTimer* reloadAfterRenewal_ = nullptr;
    QTimer* closeForLogin_ = nullptr;
    QTabWidget* PageControl1;
    QStatusBar* StatusBar1;
    std::array<QWidget*, TabViewCount> pages_{};

    QAction* act_Exit;
    QAction* act_ExportList;
    QAction* act_Users_ChangePassword;
    QAction* act_OpenBins;
    QAction* act_OpenSites;
    QAction* act_OpenSuppliers;
    QAction* act_OpenUsers;
    QAction* act_OpenUserLogins;
    QAction* act_Jobs_ShowHidden;
    QAction* act_Stock_ShowHidden;
    QAction* act_Clients_ShowHidden;
    QAction* act_SearchAllFields;
    QAction* act_About;
    QAction* act_SiteRefresh;

    bool closed_ = false;
    bool loginAgain_ = false;
    bool firstFillPending_ = true;
};

} // namespace vantorly
