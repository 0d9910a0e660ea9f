// The main window: tab pages and their refresh, menus and actions, filter
// toggles, caption, row colours, closing order; and the error handler.
#include "GuiTest.h"
#include "Main.Form.h"
#include "Session.h"
#include "uConfig.h"
#include "uProgram.h"
#include "uFilterStrip.h"
#include "uResources.h"
#include "uViewBase.h"
#include "uSearchText.h"

#include <QAction>
#include <QDialog>
#include <QTabBar>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <stdexcept>

using namespace vantorly;
using vantorly::testing::MessageRecorder;

namespace {

// Everything the views did, in order, across all views of one window.
QStringList g_log;

class FakeView : public TViewForm {
public:
    FakeView(const QString& name, QWidget* parent) : TViewForm(parent), name_(name) {}
    int reloads = 0;
    bool throwOnSave = false;
    QList<int> jobSets, stockSets;
    QList<bool> inactive;
    QList<int> docWidths;

    // Runs inside each reload, for a test to look at the window then.
    std::function<void()> duringReload;
    void Reload() override {
        ++reloads;
        if (duringReload) duringReload();
    }
    void SetJobStatusSet(TJobStatusSet s) override { jobSets << s.bits(); }
    void SetStockStatusSet(TStockStatusSet s) override { stockSets << s.bits(); }
    void SetShowInactive(bool on) override { inactive << on; }
    void SetDocListWidth(int w) override { docWidths << w; }
    void SaveLayouts() override {
        g_log << name_;
        if (throwOnSave) throw std::runtime_error("disk full");
        // Proves the settings are saved after this view: the file gets the last value.
        if (Config()) Config()->StockDocWidth = int(g_log.size());
    }

private:
    QString name_;
};

// Indexed by the enum's value: the names must stay in the order of TTabView, and there is no range
// check.
const char* viewName(TTabView v) {
    static const char* names[] = {"jobs", "genstock", "serstock", "clients", "sites"};
    return names[int(v)];
}

// Builds a main window with a user, settings and fake views, and takes it down again. The
// session's user and the settings are global, so only one of these can be in use at a time.
struct Fixture {
    // Declared before the window and so destroyed after it: closing the window still writes
    // settings into this folder.
    QTemporaryDir dir;
    // The views belong to their pages, not to this array. Once the window is gone these pointers
    // must not be used.
    std::array<FakeView*, TabViewCount> views{};
    std::unique_ptr<TMainForm> form;

    // `present` picks the views that exist; the others stay absent.
    explicit Fixture(const QString& role = QStringLiteral("Administrator"), std::uint32_t present = 0x1f) {
        // The log is global; without this, entries from the previous test would be counted.
        g_log.clear();
        auto user = std::make_unique<TOrmUser>();
        user->UserName = "ada";
        user->Role = role.toStdString();
        // User and settings must be set before the window is made, because it decides from the
        // role whether the Users item is visible.
        services::TheSession().CurrentUser = std::move(user);
        SetConfig(new TConfig(dir.path() + '/', QStringLiteral("Config.json")));
        // The window calls this for its pages. It holds the fixture's address, so the fixture must
        // stay where it was made.
        form = std::make_unique<TMainForm>([this, present](TTabView v, QWidget* page) -> TViewForm* {
            // Bit n stands for page n. 0x1f sets bits 0 to 4 and makes all five views; (1 << 0) |
            // (1 << 3) = 9 makes only jobs and clients.
            if (!(present & (1u << int(v)))) return nullptr;
            auto* view = new FakeView(QLatin1String(viewName(v)), page);
            views[std::size_t(v)] = view;
            return view;
        });
    }
    ~Fixture() {
        // Closing comes first, while settings and views are still there for the window to save.
        if (form && form->isVisible()) form->close();
        form.reset();
        // Null when closing the window has already removed the settings; otherwise they are
        // deleted here, after the window that used them.
        if (TConfig* c = Config()) {
            SetConfig(nullptr);
            delete c;
        }
        services::TheSession().Disconnect();
    }
    FakeView* view(TTabView v) const { return views[std::size_t(v)]; }
    QTabWidget* pages() const { return form->findChild<QTabWidget*>("PageControl1"); }
    QAction* action(const char* name) const { return form->findChild<QAction*>(QLatin1String(name)); }
    // One number per page in tab order, with -1 for a page that has no view, so that it can't be
    // taken for a view never reloaded.
    QList<int> reloads() const {
        QList<int> r;
        for (FakeView* v : views)
            r << (v ? v->reloads : -1);
        return r;
    }
    // Index of the tabs that carry a picture.
    QList<int> tabsWithImage() const {
        QList<int> r;
        for (int i = 0; i < pages()->count(); ++i)
            if (!pages()->tabIcon(i).isNull()) r << i;
        return r;
    }
};

// A view on the view base, with its filter box and its own F5, that counts
// its reloads.
class BaseView : public TViewBase {
public:
    explicit BaseView(QWidget* parent) : TViewBase(parent) { BuildFrame(new QWidget, {100}); }
    int reloads = 0;
    void SaveLayouts() override {}

protected:
    void FetchAll() override { ++reloads; }
    void ShowFetched() override {}
};

class Thrower : public QWidget {
public:
    bool event(QEvent* e) override {
        // Only the user event throws. Showing and painting the widget go the normal way, so the
        // test chooses the moment of the failure.
        if (e->type() == QEvent::User) throw std::runtime_error("Server not reachable (test)");
        return QWidget::event(e);
    }
};

} // namespace

class tst_shell_mainform : public QObject {
    Q_OBJECT
private slots:
    void imageListsKeepTheirIndexes();
    void pagesAndInitialRefresh();
    void firstTabLoadsOnceTheWindowIsOnScreen();
    void tabSwitchRefreshesShownPage();
    void refreshButtonAndMissingViews();
    void f5ReloadsTheShownPageOnceFromAnywhere();
    void menusAndActions();
    void usersItemForAdministratorOnly_data();
    void usersItemForAdministratorOnly();
    void filterActionsReachTheViews();
    void searchAllFieldsIsKeptInTheSettings();
    void captionAndDocumentWidthOnShow();
    void noDisplayNameForTitlesToCarry();
    void rowColoursFollowPalette_data();
    void rowColoursFollowPalette();
    void closingOrder();
    void failedLayoutSaveDoesNotStopClosing();
    void aboutOpensVersionDialog();
    void errorHandlerKeepsWindowOpen();
};

void tst_shell_mainform::imageListsKeepTheirIndexes() {
    const TResources& r = Resources();
    // Other windows address pictures by these indexes; the gaps stay empty.
    const QList<int> used{0, 2, 3, 4, 5, 6, 9, 10, 13, 14, 20};
    QCOMPARE(r.il_MultiSize.count(), 21);
    for (int i = 0; i < r.il_MultiSize.count(); ++i) {
        // Checks both directions at once: a used index without a picture fails, and so does a gap
        // that has one.
        QCOMPARE(r.il_MultiSize.icon(i).isNull(), !used.contains(i));
        if (!used.contains(i)) continue;
        for (int size : {16, 24, 32, 128}) {
            const QImage img = r.il_MultiSize.pixmap(i, size).toImage();
            QCOMPARE(img.size(), QSize(size, size));
            // Something is drawn: not every pixel transparent.
            bool drawn = false;
            for (int y = 0; y < size && !drawn; ++y)
                for (int x = 0; x < size && !drawn; ++x)
                    drawn = qAlpha(img.pixel(x, y)) > 0;
            QVERIFY2(drawn, qPrintable(QStringLiteral("image %1 at %2").arg(i).arg(size)));
        }
    }
    // One past the last index gives an empty icon rather than a read outside the list.
    QVERIFY(r.il_MultiSize.icon(21).isNull());
    QCOMPARE(r.il_SortIcons.count(), 2);
    // Ascending points up: its top row holds less ink than its bottom row.
    auto ink = [](const QImage& img, int y) {
        // Counts the pixels of one row that are not fully transparent, whatever their colour.
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
        return n;
    };
    const QImage up = r.il_SortIcons.pixmap(SortImage::Ascending, 16).toImage();
    const QImage down = r.il_SortIcons.pixmap(SortImage::Descending, 16).toImage();
    // In a picture 16 rows high, row 5 lies near the top and row 10 near the bottom. An arrow
    // pointing up is narrow above and wide below; the other one is the reverse.
    QVERIFY(ink(up, 5) < ink(up, 10));
    QVERIFY(ink(down, 5) > ink(down, 10));
    QCOMPARE(r.il_App_128x128.count(), 1);
    QCOMPARE(r.il_App_128x128.pixmap(0, 128).size(), QSize(128, 128));
}

void tst_shell_mainform::pagesAndInitialRefresh() {
    Fixture f;
    QTabWidget* pc = f.pages();
    QVERIFY(pc);
    const QStringList captions{"Jobs", "General Stock", "Serial Stock", "Clients", "Sites"};
    const QStringList names{"tsJobs", "tsGenStock", "tsSerStock", "tsClients", "tsSites"};
    QCOMPARE(pc->count(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(pc->tabText(i), captions[i]);
        QCOMPARE(pc->widget(i)->objectName(), names[i]);
        FakeView* v = f.view(TTabView(i));
        QCOMPARE(v->parentWidget(), pc->widget(i));
        QCOMPARE(v->contentsMargins(), QMargins(6, 6, 6, 6));
    }
    QCOMPARE(pc->currentIndex(), 0);
    QCOMPARE(f.tabsWithImage(), QList<int>{0});
    // Nothing loads before the window is shown; then only the first tab.
    QCOMPARE(f.reloads(), (QList<int>{0, 0, 0, 0, 0}));
    f.form->show();
    QTRY_COMPARE(f.reloads(), (QList<int>{1, 0, 0, 0, 0}));
    QTest::qWait(50);
    QCOMPARE(f.reloads(), (QList<int>{1, 0, 0, 0, 0}));
    QVERIFY(!GenStockResetLayout && !SerStockResetLayout);
    QCOMPARE(JobsForm, f.view(TTabView::Jobs));
    QCOMPARE(SitesForm, f.view(TTabView::Sites));
}

// The window is on screen, with its icon, the wait cursor and "Loading
// jobs…" while the first tab loads, and without them once it has; a tab
// chosen before the first load came takes its place.
void tst_shell_mainform::firstTabLoadsOnceTheWindowIsOnScreen() {
    {
        Fixture f;
        QVERIFY(!f.form->windowIcon().isNull());
        bool visible = false, exposed = false, waitCursor = false;
        QString status;
        f.view(TTabView::Jobs)->duringReload = [&] {
            visible = f.form->isVisible();
            exposed = f.form->windowHandle() && f.form->windowHandle()->isExposed();
            waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            status = f.form->statusBar()->currentMessage();
        };
        f.form->show();
        QCOMPARE(f.view(TTabView::Jobs)->reloads, 0); // not inside show()
        QTRY_COMPARE(f.view(TTabView::Jobs)->reloads, 1);
        QVERIFY(visible);
        QVERIFY(exposed);
        QVERIFY(waitCursor);
        QCOMPARE(status, QStringLiteral("Loading jobs\u2026"));
        QCOMPARE(f.form->statusBar()->currentMessage(), QString());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
    {
        Fixture f;
        f.form->show();
        f.pages()->setCurrentIndex(int(TTabView::Clients));
        QTest::qWait(100);
        QCOMPARE(f.reloads(), (QList<int>{0, 0, 0, 1, 0}));
    }
    {
        // A failed first load leaves neither the text nor the cursor behind.
        Fixture f;
        MessageRecorder messages;
        f.view(TTabView::Jobs)->duringReload = [] { throw std::runtime_error("server gone"); };
        f.form->show();
        QTRY_COMPARE(f.view(TTabView::Jobs)->reloads, 1);
        QTRY_COMPARE(messages.texts, QStringList{"server gone"});
        QCOMPARE(f.form->statusBar()->currentMessage(), QString());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
}

void tst_shell_mainform::tabSwitchRefreshesShownPage() {
    Fixture f;
    f.form->show();
    QTRY_COMPARE(f.reloads(), (QList<int>{1, 0, 0, 0, 0}));
    QTabWidget* pc = f.pages();
    QTest::mouseClick(pc->tabBar(), Qt::LeftButton, {}, pc->tabBar()->tabRect(3).center());
    QCOMPARE(pc->currentIndex(), 3);
    QCOMPARE(f.reloads(), (QList<int>{1, 0, 0, 1, 0}));
    QCOMPARE(f.tabsWithImage(), QList<int>{3});
    pc->setCurrentIndex(0);
    pc->setCurrentIndex(3);
    // Every switch reloads the shown page, and only that one.
    QCOMPARE(f.reloads(), (QList<int>{2, 0, 0, 2, 0}));
    QCOMPARE(f.tabsWithImage(), QList<int>{3});
}

void tst_shell_mainform::refreshButtonAndMissingViews() {
    // Only the jobs and clients views exist.
    Fixture f(QStringLiteral("User"), (1u << 0) | (1u << 3));
    f.form->show();
    QTRY_COMPARE(f.view(TTabView::Jobs)->reloads, 1);
    auto* button = f.form->findChild<QToolButton*>("sbtn_Refresh");
    QVERIFY(button);
    QCOMPARE(button->toolTip(), QStringLiteral("Refresh Data"));
    QCOMPARE(button->size(), QSize(40, 40));
    QCOMPARE(button->defaultAction(), f.action("act_SiteRefresh"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.view(TTabView::Jobs)->reloads, 2);

    // A page without a view stays empty; showing and refreshing it does nothing.
    f.pages()->setCurrentIndex(1);
    QVERIFY(f.pages()->widget(1)->findChildren<QWidget*>().isEmpty());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.view(TTabView::Jobs)->reloads, 2);
    QCOMPARE(f.view(TTabView::Clients)->reloads, 0);
    QCOMPARE(GenStockForm, nullptr);
    f.action("act_Stock_ShowHidden")->trigger(); // no stock view: nothing happens
    QCOMPARE(f.action("act_Stock_ShowHidden")->isChecked(), true);
}

// F5 reloads the page shown once, with the focus in its view's filter box
// (where the view's own F5 would fire as well), on the tool bar or on the
// tabs (outside every view).
void tst_shell_mainform::f5ReloadsTheShownPageOnceFromAnywhere() {
    QTemporaryDir dir;
    auto user = std::make_unique<TOrmUser>();
    user->UserName = "ada";
    user->Role = "User";
    services::TheSession().CurrentUser = std::move(user);
    SetConfig(new TConfig(dir.path() + '/', QStringLiteral("Config.json")));
    BaseView* jobs = nullptr;
    {
        TMainForm form([&](TTabView v, QWidget* page) -> TViewForm* {
            if (v != TTabView::Jobs) return nullptr;
            return jobs = new BaseView(page);
        });
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(jobs);
        QTRY_COMPARE(jobs->reloads, 1);
        QWidget* targets[] = {jobs->pnl_Filter->edt_Filter, form.findChild<QToolButton*>("sbtn_Refresh"),
                              form.findChild<QTabWidget*>("PageControl1")->tabBar()};
        int expected = 1;
        for (QWidget* target : targets) {
            QVERIFY(target);
            target->setFocus();
            QCOMPARE(QApplication::focusWidget(), target);
            QTest::keyClick(target, Qt::Key_F5);
            QTest::qWait(20);
            QVERIFY2(jobs->reloads == ++expected, qPrintable(target->metaObject()->className()));
        }
        form.close();
    }
    delete Config();
    SetConfig(nullptr);
    services::TheSession().Disconnect();
}

void tst_shell_mainform::menusAndActions() {
    Fixture f;
    struct Expected {
        const char* name;
        const char* caption;
        int image; // -1: none
        bool enabled;
    };
    const Expected actions[] = {
        {"act_Exit", "E&xit", ImageIndex::Cancel, true},
        {"act_Users_ChangePassword", "Change Password", ImageIndex::Password, true},
        {"act_OpenBins", "Bins", -1, true},
        {"act_OpenSites", "Sites", -1, true},
        {"act_OpenSuppliers", "Suppliers", -1, true},
        {"act_OpenUsers", "Users", -1, true},
        {"act_OpenUserLogins", "User Logins", -1, true},
        {"act_Jobs_ShowHidden", "Show Hidden Jobs (Finalized)", -1, true},
        {"act_Stock_ShowHidden", "Show Hidden Stock (Obsolete etc)", -1, true},
        {"act_Clients_ShowHidden", "Show Hidden Clients (Inactive)", -1, true},
        {"act_About", "About", ImageIndex::About, true},
        {"act_SiteRefresh", "", ImageIndex::Refresh, true},
    };
    for (const Expected& e : actions) {
        QAction* a = f.action(e.name);
        QVERIFY2(a, e.name);
        QCOMPARE(a->text(), QString::fromUtf8(e.caption));
        QCOMPARE(a->icon().isNull(), e.image < 0);
        if (e.image >= 0)
            QCOMPARE(a->icon().pixmap(16).toImage(),
                     Resources().il_MultiSize.icon(e.image).pixmap(16).toImage());
        QCOMPARE(a->isEnabled(), e.enabled);
    }
    for (const char* name :
         {"act_Jobs_ShowHidden", "act_Stock_ShowHidden", "act_Clients_ShowHidden", "act_SearchAllFields"}) {
        QVERIFY(f.action(name)->isCheckable());
        QVERIFY(!f.action(name)->isChecked());
    }

    QStringList menus;
    QList<QStringList> items;
    for (QAction* m : f.form->menuBar()->actions()) {
        menus << m->text();
        QStringList names;
        for (QAction* a : m->menu()->actions())
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        items << names;
    }
    QCOMPARE(menus, QStringList({"&File", "&Database", "F&ilter", "&Help"}));
    QCOMPARE(items[0], QStringList({"act_ExportList", "-", "act_Users_ChangePassword", "-", "act_Exit"}));
    QCOMPARE(items[1], QStringList({"act_OpenBins", "act_OpenSites", "act_OpenSuppliers", "act_OpenUsers",
                                    "act_OpenUserLogins"}));
    QCOMPARE(items[2],
             QStringList({"act_Jobs_ShowHidden", "act_Stock_ShowHidden", "act_Clients_ShowHidden", "-",
                          "act_SearchAllFields"}));
    QCOMPARE(items[3], QStringList({"act_About"}));

    // The Sites item shows the "Sites" tab page, which reloads as any page shown;
    // on that page already, it changes nothing. (The jobs page loads first,
    // once the window is on screen.)
    f.form->show();
    QTRY_COMPARE(f.reloads(), (QList<int>{1, 0, 0, 0, 0}));
    f.action("act_OpenSites")->trigger();
    QCOMPARE(f.pages()->currentIndex(), int(TTabView::Sites));
    QCOMPARE(f.reloads(), (QList<int>{1, 0, 0, 0, 1}));
    f.action("act_OpenSites")->trigger();
    QCOMPARE(f.reloads(), (QList<int>{1, 0, 0, 0, 1}));
}

void tst_shell_mainform::usersItemForAdministratorOnly_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("visible");
    QTest::newRow("Administrator") << "Administrator" << true;
    QTest::newRow("lower case") << "administrator" << false;
    // One blank at the end is enough to refuse: the role is neither trimmed nor matched by its
    // beginning.
    QTest::newRow("trailing blank") << "Administrator " << false;
    QTest::newRow("User") << "User" << false;
    QTest::newRow("Reader") << "Reader" << false;
}

void tst_shell_mainform::usersItemForAdministratorOnly() {
    QFETCH(QString, role);
    QFETCH(bool, visible);
    Fixture f(role);
    // Visibility is a property of the action itself, so the window need not be shown for this.
    QCOMPARE(f.action("act_OpenUsers")->isVisible(), visible);
}

void tst_shell_mainform::filterActionsReachTheViews() {
    Fixture f;
    QAction* jobs = f.action("act_Jobs_ShowHidden");
    QAction* stock = f.action("act_Stock_ShowHidden");
    QAction* clients = f.action("act_Clients_ShowHidden");
    // The filters start unchecked, so the first trigger switches each one on and the second
    // switches it off again.
    jobs->trigger();
    jobs->trigger();
    stock->trigger();
    stock->trigger();
    clients->trigger();
    clients->trigger();
    // The numbers are sets of bits. On gives 15, bits 0 to 3; off gives 7, which leaves out bit 3.
    // Exactly two entries also mean that the window sent no filter before the first trigger.
    QCOMPARE(f.view(TTabView::Jobs)->jobSets, (QList<int>{15, 7}));
    // On gives 7, bits 0 to 2; off leaves only bit 0. The one stock action must reach both stock
    // views.
    QCOMPARE(f.view(TTabView::GenStock)->stockSets, (QList<int>{7, 1}));
    QCOMPARE(f.view(TTabView::SerStock)->stockSets, (QList<int>{7, 1}));
    QCOMPARE(f.view(TTabView::Clients)->inactive, (QList<bool>{true, false}));
    QVERIFY(f.view(TTabView::Sites)->jobSets.isEmpty() && f.view(TTabView::Sites)->stockSets.isEmpty());
}

void tst_shell_mainform::searchAllFieldsIsKeptInTheSettings() {
    Fixture f;
    QAction* a = f.action("act_SearchAllFields");
    QVERIFY(a && a->isCheckable());
    QVERIFY(!a->isChecked() && !SearchAllFields());
    a->trigger();
    QVERIFY(a->isChecked() && SearchAllFields());
    // Written at once, not only when the window closes.
    TConfig written(f.dir.path() + '/', QStringLiteral("Config.json"));
    written.Load();
    QVERIFY(written.SearchAllFields);

    // The next start: a new window over the settings read back.
    f.form.reset();
    SetSearchAllFields(false);
    delete Config();
    SetConfig(new TConfig(f.dir.path() + '/', QStringLiteral("Config.json")));
    Config()->Load();
    f.form = std::make_unique<TMainForm>([](TTabView, QWidget*) -> TViewForm* { return nullptr; });
    a = f.action("act_SearchAllFields");
    QVERIFY(a->isChecked() && SearchAllFields());
    a->trigger();
    QVERIFY(!a->isChecked() && !SearchAllFields());
    TConfig off(f.dir.path() + '/', QStringLiteral("Config.json"));
    off.Load();
    QVERIFY(!off.SearchAllFields);
}

void tst_shell_mainform::captionAndDocumentWidthOnShow() {
    Fixture f;
    // The size is set before the window is shown, because the width is passed on at that moment:
    // 1000 gives 666, two thirds with the fraction dropped.
    f.form->resize(1000, 700);
    f.form->show();
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Vantorly v1.1.94 (Logged in as ada)"));
    // value(0) gives 0 for an empty list, so a missing call fails the comparison instead of
    // reading past the end.
    QCOMPARE(f.view(TTabView::GenStock)->docWidths.value(0), 666);
    QCOMPARE(f.view(TTabView::SerStock)->docWidths.value(0), 666);
    QVERIFY(f.view(TTabView::Jobs)->docWidths.isEmpty());
}

// The xcb integration appends a display name that was set to every window
// title not already ending in it ("Vantorly v1.1.94 (Logged in as ada) —
// Vantorly"). Offscreen titles are never decorated, so this checks that the
// application object sets none: the display name only echoes the application
// name, which still captions the plain message boxes.
void tst_shell_mainform::noDisplayNameForTitlesToCarry() {
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Vantorly"));
    // A display name that had been set would not follow this change; an unset one repeats whatever
    // the application name is.
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    const QString echoed = QGuiApplication::applicationDisplayName();
    // Put back before the comparison, since a failure there ends the test and would leave "probe"
    // to the tests that follow.
    QCoreApplication::setApplicationName(QStringLiteral("Vantorly"));
    QCOMPARE(echoed, QStringLiteral("probe"));

    MessageRecorder boxes;
    ShowMessage(QStringLiteral("Saved"));
    ShowError(QStringLiteral("Failed"));
    QCOMPARE(boxes.captions, QStringList({"Vantorly", "Vantorly"}));
}

void tst_shell_mainform::rowColoursFollowPalette_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QList<QRgb>>("colours"); // grey, green, red, blue
    // The expected values carry no alpha, whereas rgb() returns it in the top byte. The mask below
    // removes it: 0xFFE0E0E0 & 0xFFFFFF = 0xE0E0E0.
    QTest::newRow("light") << false << QList<QRgb>{0xE0E0E0, 0xD9FC8F, 0xFF9797, 0x99D9FB};
    QTest::newRow("dark") << true << QList<QRgb>{0x505050, 0x4A6F00, 0x880000, 0x006699};
}

void tst_shell_mainform::rowColoursFollowPalette() {
    QFETCH(bool, dark);
    QFETCH(QList<QRgb>, colours);
    // The palette belongs to the whole application, so it is kept here and put back once the
    // window is gone.
    const QPalette saved = QApplication::palette();
    QPalette p = saved;
    p.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::WindowText, dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x10, 0x10, 0x10));
    QApplication::setPalette(p);
    // Starts from the colours of the opposite mode, so a window that set nothing would be caught.
    SetRowColours(!dark); // the window must set them, not inherit the last values
    {
        Fixture f;
        QCOMPARE(IsDarkMode(), dark);
        QCOMPARE(QList<QRgb>({RowColourGrey.rgb() & 0xFFFFFF, RowColourGreen.rgb() & 0xFFFFFF,
                              RowColourRed.rgb() & 0xFFFFFF, RowColourBlue.rgb() & 0xFFFFFF}),
                 colours);
    }
    QApplication::setPalette(saved);
}

void tst_shell_mainform::closingOrder() {
    Fixture f;
    // Asked for now, because Config() is null once the window has closed.
    const QString settingsFile = Config()->settingsFilePath();
    f.form->show();
    QVERIFY(!QFile::exists(settingsFile));
    f.action("act_Exit")->trigger();
    QVERIFY(!f.form->isVisible());
    // The order of saving is not that of the tabs: clients comes second here but fourth among the
    // pages.
    QCOMPARE(g_log, QStringList({"jobs", "clients", "genstock", "serstock", "sites"}));
    // Saved once, after all five views: the file holds what the last view set.
    QVERIFY(QFile::exists(settingsFile));
    TConfig saved(f.dir.path() + '/', QStringLiteral("Config.json"));
    saved.Load();
    // Each view writes the length of the log so far, 1, 2, 3, 4, 5. A 5 in the file shows that the
    // save came after the last view; an earlier save would hold a smaller number.
    QCOMPARE(saved.StockDocWidth, 5);
    QCOMPARE(Config(), nullptr);
    QVERIFY(!services::TheSession().CurrentUser);
    for (TViewForm* ref : {JobsForm, GenStockForm, SerStockForm, ClientsForm, SitesForm})
        QCOMPARE(ref, nullptr);

    // Nothing saves again later: not a second close, not the window's destruction.
    QFile::remove(settingsFile);
    f.form->close();
    f.form.reset();
    QVERIFY(!QFile::exists(settingsFile));
    QCOMPARE(g_log.size(), 5);
}

void tst_shell_mainform::failedLayoutSaveDoesNotStopClosing() {
    Fixture f;
    // Clients is the second of the five to save, so three views come after the failure and can
    // show that the loop went on.
    f.view(TTabView::Clients)->throwOnSave = true;
    const QString settingsFile = Config()->settingsFilePath();
    f.form->show();
    MessageRecorder boxes;
    f.form->close();
    // One failure gives one box, and neither the other layouts nor the settings file are lost by
    // it.
    QCOMPARE(boxes.kinds, QStringList({"error"}));
    QCOMPARE(boxes.texts, QStringList({"disk full"}));
    QCOMPARE(g_log, QStringList({"jobs", "clients", "genstock", "serstock", "sites"}));
    QVERIFY(QFile::exists(settingsFile));
}

void tst_shell_mainform::aboutOpensVersionDialog() {
    Fixture f;
    f.form->show();
    QString title;
    // Set up before the trigger, which does not return until the dialog is closed; accept() closes
    // it.
    vantorly::testing::whenModal<QDialog>([&](QDialog* d) {
        title = d->windowTitle();
        d->accept();
    });
    f.action("act_About")->trigger();
    QCOMPARE(title, QStringLiteral("frmVersionInfo"));
    QVERIFY(f.form->isVisible());
}

void tst_shell_mainform::errorHandlerKeepsWindowOpen() {
    Thrower w;
    w.show();
    MessageRecorder boxes;
    QEvent e(QEvent::User);
    // Straight through the application object, as the event loop delivers it.
    QCOMPARE(QApplication::instance()->notify(&w, &e), false);
    QCOMPARE(boxes.kinds, QStringList({"error"}));
    QCOMPARE(boxes.texts, QStringList({"Server not reachable (test)"}));
    QVERIFY(w.isVisible());
    // And when it comes through the queue.
    QCoreApplication::postEvent(&w, new QEvent(QEvent::User));
    // Delivery needs the event loop, so this keeps it running until the second message has arrived
    // or the time is up.
    QTRY_COMPARE(boxes.texts.size(), 2);
    QVERIFY(w.isVisible());
}

VANTORLY_GUI_TEST_MAIN(tst_shell_mainform)
#include "tst_shell_mainform.moc"
