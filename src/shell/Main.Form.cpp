#include "Main.Form.h"

#include "Bins.Main.h"
#include "Session.h"
#include "Suppliers.Main.h"
#include "UserLogs.Main.h"
#include "Users.ChangePassword.h"
#include "Users.Login.h"
#include "Users.Main.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uListExport.h"
#include "uMessages.h"
#include "uProgram.h"
#include "uResources.h"
#include "uSearchText.h"
#include "uVersionInfo.h"
#include "uViewBase.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace vantorly {

// These are null until createPages fills them, stay null for a view that could not be made, and
// are null again after closing, so users of them check first.
TViewForm* JobsForm = nullptr;
TViewForm* GenStockForm = nullptr;
TViewForm* SerStockForm = nullptr;
TViewForm* ClientsForm = nullptr;
TViewForm* SitesForm = nullptr;

namespace {

// Returns the pointer itself by reference, so that callers can set and clear it as well as read
// it.
TViewForm*& viewRef(TTabView v) {
    switch (v) {
    case TTabView::Jobs:
        return JobsForm;
    case TTabView::GenStock:
        return GenStockForm;
    case TTabView::SerStock:
        return SerStockForm;
    case TTabView::Clients:
        return ClientsForm;
    case TTabView::Sites:
        return SitesForm;
    }
    return JobsForm; // unreachable: every enumerator is handled
}

struct TabPageInfo {
    TTabView view;
    const char* caption;
    const char* name;
};
// The rows must follow the order of the enumerators: createPages inserts each tab at int(view),
// and Refresh turns the current tab index back into a TTabView.
constexpr TabPageInfo TabPages[TabViewCount] = {
    {TTabView::Jobs, "Jobs", "tsJobs"},
    {TTabView::GenStock, "General Stock", "tsGenStock"},
    {TTabView::SerStock, "Serial Stock", "tsSerStock"},
    {TTabView::Clients, "Clients", "tsClients"},
    {TTabView::Sites, "Sites", "tsSites"},
};

// Tabs of a fixed 24-pixel height.
class TPageTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // Only the height is replaced; the width still follows the caption and icon.
    QSize tabSizeHint(int index) const override {
        QSize s = QTabBar::tabSizeHint(index);
        s.setHeight(24);
        return s;
    }
};

// A subclass is needed because QTabWidget::setTabBar is protected. The bar must also be set before
// the first tab is added, which the constructor ensures.
class TPageControl : public QTabWidget {
public:
    explicit TPageControl(QWidget* parent) : QTabWidget(parent) {
        auto* bar = new TPageTabBar(this);
        bar->setObjectName(QStringLiteral("PageControl1TabBar"));
        bar->setAttribute(Qt::WA_Hover); // hot-tracking of the tab under the mouse
        setTabBar(bar);
    }
};

} // namespace

TMainForm::TMainForm(TViewFactory factory, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Vantorly"));

    GenStockResetLayout = false;
    SerStockResetLayout = false;

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnl_Client"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    pnl_ToolBar = new QWidget(central);
    pnl_ToolBar->setObjectName(QStringLiteral("pnl_ToolBar"));
    pnl_ToolBar->setFixedHeight(50);
    auto* tools = new QHBoxLayout(pnl_ToolBar);
    tools->setContentsMargins(5, 5, 5, 5);
    sbtn_Refresh = new QToolButton(pnl_ToolBar);
    sbtn_Refresh->setObjectName(QStringLiteral("sbtn_Refresh"));
    sbtn_Refresh->setAutoRaise(true);
    sbtn_Refresh->setFixedSize(40, 40);
    sbtn_Refresh->setIconSize(QSize(32, 32));
    sbtn_Refresh->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tools->addWidget(sbtn_Refresh);
    tools->addStretch();
    layout->addWidget(pnl_ToolBar);

    PageControl1 = new TPageControl(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setIconSize(QSize(16, 16));
    layout->addWidget(PageControl1, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);

    createActions();
    createMenus();
    sbtn_Refresh->setDefaultAction(act_SiteRefresh);
    // F5 reloads the page shown wherever the focus is in the window (the
    // filter box, the tool bar, the tabs); the views' own F5 steps aside
    // (createPages), so that one press is one reload.
    auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refreshKey->setObjectName(QStringLiteral("key_Refresh"));
    refreshKey->setContext(Qt::WindowShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { Guarded([this] { Refresh(); }); });

    const auto& user = services::TheSession().CurrentUser;
    // Exact comparison: "administrator" is not an administrator.
    act_OpenUsers->setVisible(user && user->Role == "Administrator");

    createPages(factory);
    SetRowColours(IsDarkMode());

    PageControl1->setCurrentIndex(0);
    PageControl1->setTabIcon(0, Resources().il_MultiSize.icon(ImageIndex::ActiveTab));
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { Guarded([this, index] { TabShow(index); }); });

    reloadAfterRenewal_ = new QTimer(this);
    reloadAfterRenewal_->setInterval(50);
    connect(reloadAfterRenewal_, &QTimer::timeout, this, [this] { reloadWhenNoDialog(); });
    closeForLogin_ = new QTimer(this);
    closeForLogin_->setInterval(20);
    connect(closeForLogin_, &QTimer::timeout, this, [this] { closeForLogin(); });
    SetSessionEndedHandler([this](const services::SessionExpiredError& e) { sessionEnded(e); });
    setWindowIcon(Resources().il_App_128x128.icon(0));
    // The first tab loads once the window is on screen (showEvent).
}

void TMainForm::fillFirstTab(int attempt) {
    if (!firstFillPending_ || closed_) return;
    // Painted only once the window system shows the window; a moment's
    // wait for that at most.
    if (QWindow* w = windowHandle(); w && !w->isExposed() && attempt < 50) {
        QTimer::singleShot(10, this, [this, attempt] { fillFirstTab(attempt + 1); });
        return;
    }
    const int index = PageControl1->currentIndex();
    const QString caption = index >= 0 && index < TabViewCount ? QLatin1String(TabPages[index].caption) : QString();
    TWaitCursor wait;
    StatusBar1->showMessage(QStringLiteral("Loading %1\u2026").arg(caption.toLower()));
    repaint();
    struct ClearStatus {
        QStatusBar* bar;
        ~ClearStatus() { bar->clearMessage(); }
    } clear{StatusBar1};
    Refresh();
}

void TMainForm::sessionEnded(const services::SessionExpiredError& error) {
    // The account has ended: every call until the window is gone meets the
    // same answer, and there is nothing more to say.
    if (loginAgain_) return;
    QWidget* top = QApplication::activeModalWidget();
    if (!top) top = this;
    if (error.accountEnded()) {
        loginAgain_ = true;
        ShowMessage(error.reason() == services::SessionExpiredError::Reason::AccountDeleted
                        ? QStringLiteral("Your account was deleted")
                        : QStringLiteral("Your account was deactivated"),
                    top);
        reloadAfterRenewal_->stop();
        closeForLogin_->start();
        return;
    }
    ShowMessage(QStringLiteral("Your session with the server has expired. Please enter your password again."),
                top);
    if (TUsers_Login::Renew(top) == mrOk) reloadAfterRenewal_->start();
}

void TMainForm::reloadWhenNoDialog() {
    // With a dialog or menu still open the timer keeps running and asks again 50 ms later.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
    // Stopped before the reload, so that one renewal gives one reload even if Refresh shows a
    // message and events go on being handled.
    reloadAfterRenewal_->stop();
    Guarded([this] { Refresh(); });
}

void TMainForm::closeForLogin() {
    // Innermost first, one per tick: each dialog leaves as its Cancel would,
    // and its exec() returns to the code that opened it before the next one
    // closes.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
            if (dialog->isVisible()) dialog->done(QDialog::Rejected);
        } else {
            modal->close();
        }
        return;
    }
    closeForLogin_->stop();
    close();
}

TMainForm::~TMainForm() {
    // The handler captured this window, so it is removed before anything is destroyed.
    SetSessionEndedHandler({});
    // A window destroyed without closing (tests) still clears the references.
    for (const TabPageInfo& p : TabPages) {
        // After a normal close these are already null and the delete does nothing. Otherwise the
        // view is deleted ahead of its page, which then no longer counts it as a child and does
        // not delete it again.
        TViewForm*& ref = viewRef(p.view);
        delete ref;
        ref = nullptr;
    }
}

// The window owns the action as its parent. A negative image, such as -1, means no icon.
QAction* TMainForm::makeAction(const char* name, const QString& caption, int image) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    if (image >= 0) a->setIcon(Resources().il_MultiSize.icon(image));
    return a;
}

void TMainForm::createActions() {
    act_Exit = makeAction("act_Exit", QStringLiteral("E&xit"), ImageIndex::Cancel);
    connect(act_Exit, &QAction::triggered, this, [this] { Guarded([this] { act_ExitExecute(); }); });
    act_ExportList = makeAction("act_ExportList", QStringLiteral("Export Current List..."), -1);
    connect(act_ExportList, &QAction::triggered, this,
            [this] { Guarded([this] { act_ExportListExecute(); }); });

    act_Users_ChangePassword =
        makeAction("act_Users_ChangePassword", QStringLiteral("Change Password"), ImageIndex::Password);
    connect(act_Users_ChangePassword, &QAction::triggered, this,
            [this] { Guarded([this] { act_Users_ChangePasswordExecute(); }); });
    act_OpenUsers = makeAction("act_OpenUsers", QStringLiteral("Users"), -1);
    connect(act_OpenUsers, &QAction::triggered, this,
            [this] { Guarded([this] { act_OpenUsersExecute(); }); });
    act_OpenUserLogins = makeAction("act_OpenUserLogins", QStringLiteral("User Logins"), -1);
    connect(act_OpenUserLogins, &QAction::triggered, this,
            [this] { Guarded([this] { act_OpenUserLoginsExecute(); }); });

    act_OpenBins = makeAction("act_OpenBins", QStringLiteral("Bins"), -1);
    connect(act_OpenBins, &QAction::triggered, this, [this] { Guarded([this] { act_OpenBinsExecute(); }); });
    act_OpenSuppliers = makeAction("act_OpenSuppliers", QStringLiteral("Suppliers"), -1);
    connect(act_OpenSuppliers, &QAction::triggered, this,
            [this] { Guarded([this] { act_OpenSuppliersExecute(); }); });

    act_OpenSites = makeAction("act_OpenSites", QStringLiteral("Sites"), -1);
    connect(act_OpenSites, &QAction::triggered, this,
            [this] { Guarded([this] { act_OpenSitesExecute(); }); });

    act_Jobs_ShowHidden =
        makeAction("act_Jobs_ShowHidden", QStringLiteral("Show Hidden Jobs (Finalized)"), -1);
    act_Stock_ShowHidden =
        makeAction("act_Stock_ShowHidden", QStringLiteral("Show Hidden Stock (Obsolete etc)"), -1);
    act_Clients_ShowHidden =
        makeAction("act_Clients_ShowHidden", QStringLiteral("Show Hidden Clients (Inactive)"), -1);
    for (QAction* a : {act_Jobs_ShowHidden, act_Stock_ShowHidden, act_Clients_ShowHidden}) {
        a->setCheckable(true);
        a->setChecked(false);
    }
    connect(act_Jobs_ShowHidden, &QAction::triggered, this,
            [this] { Guarded([this] { act_Jobs_ShowHiddenExecute(); }); });
    connect(act_Stock_ShowHidden, &QAction::triggered, this,
            [this] { Guarded([this] { act_Stock_ShowHiddenExecute(); }); });
    connect(act_Clients_ShowHidden, &QAction::triggered, this,
            [this] { Guarded([this] { act_Clients_ShowHiddenExecute(); }); });
    act_SearchAllFields = makeAction("act_SearchAllFields", QStringLiteral("Search All Fields"), -1);
    act_SearchAllFields->setCheckable(true);
    {
        const TConfig* config = Config();
        const bool on = config && config->SearchAllFields;
        act_SearchAllFields->setChecked(on);
        SetSearchAllFields(on);
    }
    connect(act_SearchAllFields, &QAction::triggered, this,
            [this] { Guarded([this] { act_SearchAllFieldsExecute(); }); });

    act_About = makeAction("act_About", QStringLiteral("About"), ImageIndex::About);
    connect(act_About, &QAction::triggered, this, [this] { Guarded([this] { act_AboutExecute(); }); });

    act_SiteRefresh = makeAction("act_SiteRefresh", QString(), ImageIndex::Refresh);
    act_SiteRefresh->setToolTip(QStringLiteral("Refresh Data"));
    connect(act_SiteRefresh, &QAction::triggered, this, [this] { Guarded([this] { Refresh(); }); });
}

void TMainForm::createMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnu_File"));
    file->addAction(act_ExportList);
    file->addSeparator();
    file->addAction(act_Users_ChangePassword);
    file->addSeparator();
    file->addAction(act_Exit);

    QMenu* database = menuBar()->addMenu(QStringLiteral("&Database"));
    database->setObjectName(QStringLiteral("mnu_Database"));
    database->addActions({act_OpenBins, act_OpenSites, act_OpenSuppliers, act_OpenUsers, act_OpenUserLogins});

    QMenu* filter = menuBar()->addMenu(QStringLiteral("F&ilter"));
    filter->setObjectName(QStringLiteral("mnu_Filter"));
    filter->addActions({act_Jobs_ShowHidden, act_Stock_ShowHidden, act_Clients_ShowHidden});
    filter->addSeparator();
    filter->addAction(act_SearchAllFields);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnu_Help"));
    help->addAction(act_About);
}

// The list with the focus, or else the first list of the page shown.
void TMainForm::act_ExportListExecute() {
    QWidget* page = PageControl1->currentWidget();
    if (TListPaneBase* list = CurrentList(page))
        ExportList(*list, this);
    else
        ShowMessage(QStringLiteral("There is no list to export on this page"), this);
}

void TMainForm::createPages(const TViewFactory& factory) {
    for (const TabPageInfo& p : TabPages) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(p.name));
        PageControl1->insertTab(int(p.view), page, QLatin1String(p.caption));
        pages_[std::size_t(p.view)] = page;
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        // A view's set-up loads its layouts (and may reach the server).
        TViewForm* view = nullptr;
        Guarded([&] { view = factory ? factory(p.view, page) : nullptr; });
        viewRef(p.view) = view;
        if (!view) continue;
        if (auto* base = dynamic_cast<TViewBase*>(view)) base->LeaveReloadKeyToWindow();
        view->onShowRecord = [this](const TShowRecordRequest& request) { showRecord(request); };
        view->setParent(page);
        view->setContentsMargins(6, 6, 6, 6); // the view's border width
        pageLayout->addWidget(view);
        view->setVisible(true);
    }
}

void TMainForm::showRecord(const TShowRecordRequest& request) {
    const bool job = request.kind == TShowRecordRequest::Kind::Job;
    const TTabView tab = job ? TTabView::Jobs : TTabView::Sites;
    TViewForm* view = viewRef(tab);
    if (!view) return;
    // Showing the page reloads its view: the record is looked for among the
    // rows as they are now.
    if (PageControl1->currentIndex() == int(tab))
        Refresh();
    else
        PageControl1->setCurrentIndex(int(tab));
    if (!view->ShowRecord(request.id))
        ShowMessage((job ? QStringLiteral("Job %1 is not listed on the Jobs page")
                         : QStringLiteral("Site %1 is not listed on the Sites page"))
                        .arg(request.id),
                    this);
}

void TMainForm::Refresh() {
    firstFillPending_ = false;
    const int index = PageControl1->currentIndex();
    if (index < 0 || index >= TabViewCount) return;
    if (TViewForm* view = viewRef(TTabView(index))) view->Reload();
}

// Clearing every icon first leaves the marker on the current tab alone. The newly shown view is
// then reloaded, so each change of tab fetches its data again.
void TMainForm::TabShow(int index) {
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->setTabIcon(i, QIcon());
    if (index >= 0) PageControl1->setTabIcon(index, Resources().il_MultiSize.icon(ImageIndex::ActiveTab));
    Refresh();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    Guarded([this] { FormShow(); });
    if (firstFillPending_)
        QTimer::singleShot(0, this, [this] { Guarded([this] { fillFirstTab(0); }); });
}

void TMainForm::FormShow() {
    const TVersRec v = TfrmVersionInfo::GetVersion();
    const auto& user = services::TheSession().CurrentUser;
    // The title has three version parts and leaves the build number out, as in "Vantorly v1.2.3
    // (Logged in as anna)". Without a user the name is empty.
    setWindowTitle(QStringLiteral("Vantorly v%1.%2.%3 (Logged in as %4)")
                       .arg(v.Major)
                       .arg(v.Minor)
                       .arg(v.Revision)
                       .arg(user ? QString::fromStdString(user->UserName) : QString()));
    // Two thirds of the width, divided first in whole numbers: 1000 gives 333 * 2 = 666.
    const int docWidth = width() / 3 * 2;
    if (GenStockForm) GenStockForm->SetDocListWidth(docWidth);
    if (SerStockForm) SerStockForm->SetDocListWidth(docWidth);
}

// Closing goes through closeEvent, so Exit and the window's own close button share one shutdown
// path.
void TMainForm::act_ExitExecute() { close(); }

void TMainForm::act_AboutExecute() { TfrmVersionInfo::Execute(); }

// The current tab is reloaded once OpenWindow returns, since its view may show bins that were
// changed there; the other Open handlers that end in Refresh work the same way.
void TMainForm::act_OpenBinsExecute() {
    TBinsMain::OpenWindow(this);
    Refresh();
}

void TMainForm::act_OpenSuppliersExecute() {
    TSuppliersMain::OpenWindow(this);
    Refresh();
}

// Sites has no window of its own. Switching to its tab reloads it through TabShow; if it is
// already current, no signal comes and nothing is reloaded.
void TMainForm::act_OpenSitesExecute() { PageControl1->setCurrentIndex(int(TTabView::Sites)); }

void TMainForm::act_Users_ChangePasswordExecute() { TUsers_ChangePassword::Execute(this); }

void TMainForm::act_OpenUsersExecute() {
    TUsersMain::OpenWindow(this);
    Refresh();
}

void TMainForm::act_OpenUserLoginsExecute() {
    TUserLogsMain::OpenWindow(this);
    Refresh();
}

// Checked shows jobs of every status, unchecked only the three listed. With no Jobs view the
// choice has no effect.
void TMainForm::act_Jobs_ShowHiddenExecute() {
    if (JobsForm)
        JobsForm->SetJobStatusSet(act_Jobs_ShowHidden->isChecked()
                                      ? TJobStatusSet::all()
                                      : TJobStatusSet{jsActive, jsCompleted, jsInvoiced});
}

// One menu entry governs both stock tabs, so the same set goes to each view that exists.
void TMainForm::act_Stock_ShowHiddenExecute() {
    const TStockStatusSet set =
        act_Stock_ShowHidden->isChecked() ? TStockStatusSet::all() : TStockStatusSet{ssActive};
    if (GenStockForm) GenStockForm->SetStockStatusSet(set);
    if (SerStockForm) SerStockForm->SetStockStatusSet(set);
}

void TMainForm::act_Clients_ShowHiddenExecute() {
    if (ClientsForm) ClientsForm->SetShowInactive(act_Clients_ShowHidden->isChecked());
}

void TMainForm::act_SearchAllFieldsExecute() {
    const bool on = act_SearchAllFields->isChecked();
    if (TConfig* config = Config()) {
        config->SearchAllFields = on;
        config->Save(); // a settings file that cannot be written keeps the old value; the filter goes on
    }
    SetSearchAllFields(on);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        // Set before tearDown, so that a second close event, even one arriving while a failed save
        // is being shown, does not start it again.
        closed_ = true;
        tearDown();
    }
    event->accept();
}

// Takes things down in order of dependence: the session, the views, then the configuration, which
// is thus still present while the views save their layouts and are destroyed.
void TMainForm::tearDown() {
    // From here on CurrentUser and the service handles are gone, so saving layouts and destroying
    // views must manage without the server.
    services::TheSession().Disconnect();
    // Each view saves its layouts as it goes; a failed save is shown and
    // closing goes on.
    for (TTabView v :
         {TTabView::Jobs, TTabView::Clients, TTabView::GenStock, TTabView::SerStock, TTabView::Sites}) {
        TViewForm*& ref = viewRef(v);
        if (!ref) continue;
        TViewForm* view = ref;
        Guarded([view] { view->SaveLayouts(); });
        // The shared pointer is cleared before the delete, so code run by the view's destructor
        // finds null there instead of a view half destroyed.
        ref = nullptr;
        delete view;
    }
    if (TConfig* config = Config()) {
        config->Save();
        // Cleared before the delete, so Config() does not hand out a pointer to a freed object.
        SetConfig(nullptr);
        delete config;
    }
}

} // namespace vantorly
