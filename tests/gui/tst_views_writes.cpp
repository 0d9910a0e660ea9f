// What writes, for a role that may not: every write action of the tab views
// and of the bins, suppliers and users windows stands disabled from the
// start with the reason as its tooltip, and neither a popup's rule, a
// selection nor a key enables it again; a record dialog still opens to be
// read, its save disabled; the roles that may write keep all of it. Insert
// in a stock list puts the selected item on a job.
#include "GuiTest.h"
#include "TestSession.h"
#include "tst_clients_fakes.h"
#include "tst_maint_fakes.h"
#include "tst_sites_fakes.h"
#include "tst_stock_fakes.h"
#include "tst_users_fakes.h"
#include "tst_views_fakes.h"

#include "Bins.Main.h"
#include "Clients.Form.h"
#include "GenStock.Form.h"
#include "Jobs.Form.h"
#include "Jobs.MoveSeveral.h"
#include "Sites.Form.h"
#include "Stock.AddToJob.h"
#include "Suppliers.Main.h"
#include "User.AddEditDelete.h"
#include "Users.ChangePassword.h"
#include "Users.Main.h"
#include "uActions.h"
#include "uConfig.h"
#include "uListPane.h"
#include "uVirtualList.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::UseSettingsIn;

namespace {

const QString ReaderWhy = QString::fromLatin1(services::ReadOnlyRoleText);
const QString UsersWhy = QString::fromLatin1(services::NotAdministratorText);

// One window of the program with its fakes, for one role.
struct Window {
    std::shared_ptr<void> fakes;
    std::unique_ptr<QWidget> widget;
    TViewBase* view = nullptr; // the view whose popup is tried, when there is one
};

template <class Fake> std::shared_ptr<Fake> withRole(const std::string& role) {
    auto f = std::make_shared<Fake>();
    f->session.CurrentUser->Role = role;
    return f;
}

Window makeWindow(const QString& kind, const std::string& role) {
    Window w;
    if (kind == "jobs") {
        auto f = withRole<FakeSession>(role);
        f->jobs->jobs = {job(1, jsActive, "one"), job(2, jsCompleted, "two")};
        f->items->items = {item(11, 2, 1, 10000)};
        auto* v = new TJobsForm(nullptr, f->session);
        v->ApplyRole(f->session);
        v->Reload();
        w = {f, std::unique_ptr<QWidget>(v), v};
    } else if (kind == "clients") {
        auto f = withRole<FakeClientSession>(role);
        auto* v = new TClientsForm(nullptr, f->session);
        v->ApplyRole(f->session);
        v->Reload();
        w = {f, std::unique_ptr<QWidget>(v), v};
    } else if (kind == "sites") {
        auto f = withRole<FakeSitesSession>(role);
        f->sites->sites = {site(1, "North")};
        auto* v = new TSitesForm(nullptr, f->session);
        v->ApplyRole(f->session);
        v->Reload();
        w = {f, std::unique_ptr<QWidget>(v), v};
    } else if (kind == "general stock") {
        auto f = withRole<FakeStockSession>(role);
        f->stock->stock = {stockItem(1, stGeneral, 5, 1)};
        auto* v = new TGenStockForm(nullptr, f->session);
        v->ApplyRole(f->session);
        v->Reload();
        w = {f, std::unique_ptr<QWidget>(v), v};
    } else if (kind == "bins" || kind == "suppliers") {
        auto f = withRole<maintfakes::FakeMaintSession>(role);
        QWidget* window = nullptr;
        if (kind == "bins")
            window = new TBinsMain(nullptr, f->session);
        else
            window = new TSuppliersMain(nullptr, f->session);
        w = {f, std::unique_ptr<QWidget>(window), window->findChild<TViewBase*>()};
    } else if (kind == "users") {
        auto f = std::make_shared<FakeUserSession>(role);
        f->users->users = {user(1, "ada", "Administrator"), user(2, "lerato", "Reader")};
        auto* window = new TUsersMain(f->session);
        w = {f, std::unique_ptr<QWidget>(window), window->findChild<TViewBase*>()};
    }
    return w;
}

QAction* actionOf(const Window& w, const QString& name) { return w.widget->findChild<QAction*>(name); }

// What a key or a click opened: the dialog's class, and OK's state in it.
struct Opened {
    QString className;
    bool okEnabled = false;
    QString okTip;
};

std::shared_ptr<Opened> recordNextDialog(int timeoutMs = 10000) {
    auto seen = std::make_shared<Opened>();
    vantorly::testing::whenModal<QDialog>(
        [seen](QDialog* d) {
            seen->className = QString::fromLatin1(d->metaObject()->className());
            if (auto* editor = qobject_cast<TEditorBase*>(d)) {
                seen->okEnabled = editor->btn_Ok->isEnabled();
                seen->okTip = editor->btn_Ok->toolTip();
            }
        },
        timeoutMs);
    return seen;
}

} // namespace

class tst_views_writes : public QObject {
    Q_OBJECT
    std::unique_ptr<TConfig> config_;

private slots:
    void initTestCase() {
        config_ = UseSettingsIn(vantorly::testing::guiEnvironment()->scratch() + "/settings");
    }
    void cleanupTestCase() { SetConfig(nullptr); }

    // Each window's write actions for a role, and whether that role keeps
    // them locked (with which reason); Edit and the reading actions stay open.
    void writeActionsFollowTheRole_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("why"); // empty: none of them locked
        QTest::addColumn<QStringList>("open");
        const QStringList jobs{"act_JobAdd",      "act_JobDelete",      "act_JobStart",    "act_JobDone",
                               "act_JobInvoice",  "act_JobFinalise",    "act_JobMoveSeveral",
                               "act_Item_Return", "act_DocAdd",         "act_DocDelete"};
        const QStringList jobsOpen{"act_JobEdit", "act_JobCardPrint", "act_DocOpen"};
        const QStringList clients{"act_Add", "act_Delete", "act_NewJob"};
        const QStringList sites{"act_Add", "act_Delete", "act_DocAdd", "act_DocDelete"};
        const QStringList stock{"act_Stock_Add",     "act_Stock_Delete",   "act_Doc_Add",
                                "act_Doc_Delete",    "act_AddToJob",       "act_Batch_Bin",
                                "act_Batch_Category", "act_Batch_Manufact", "act_Batch_ModelNo",
                                "act_Batch_Notes",   "act_Batch_Supplier", "act_Batch_Unit"};
        const QStringList named{"act_Add", "act_Delete"};
        const QStringList users{"act_Add", "act_Edit", "act_Delete"};
        QTest::newRow("jobs, Reader") << "jobs" << "Reader" << jobs << ReaderWhy << jobsOpen;
        QTest::newRow("jobs, a role typed by hand") << "jobs" << "Manager" << jobs << ReaderWhy << jobsOpen;
        QTest::newRow("jobs, User") << "jobs" << "User" << jobs << QString() << jobsOpen;
        QTest::newRow("clients, Reader") << "clients" << "Reader" << clients << ReaderWhy << QStringList{"act_Edit"};
        QTest::newRow("clients, User") << "clients" << "User" << clients << QString() << QStringList{"act_Edit"};
        QTest::newRow("sites, Reader") << "sites" << "Reader" << sites << ReaderWhy << QStringList{"act_Edit"};
        QTest::newRow("general stock, Reader")
            << "general stock" << "Reader" << stock << ReaderWhy << QStringList{"act_Stock_Edit"};
        QTest::newRow("general stock, Administrator")
            << "general stock" << "Administrator" << stock << QString() << QStringList{"act_Stock_Edit"};
        QTest::newRow("bins, Reader") << "bins" << "Reader" << named << ReaderWhy << QStringList{"act_Edit"};
        QTest::newRow("bins, User") << "bins" << "User" << named << QString() << QStringList{"act_Edit"};
        QTest::newRow("suppliers, Reader") << "suppliers" << "Reader" << named << ReaderWhy << QStringList{"act_Edit"};
        QTest::newRow("users, User") << "users" << "User" << users << UsersWhy << QStringList{"act_ShowActiveOnly"};
        QTest::newRow("users, Reader") << "users" << "Reader" << users << UsersWhy << QStringList{"act_ShowActiveOnly"};
        QTest::newRow("users, Administrator")
            << "users" << "Administrator" << users << QString() << QStringList{"act_ShowActiveOnly"};
    }
    void writeActionsFollowTheRole() {
        QFETCH(QString, window);
        QFETCH(QString, role);
        QFETCH(QStringList, writes);
        QFETCH(QString, why);
        QFETCH(QStringList, open);
        Window w = makeWindow(window, role.toStdString());
        QVERIFY(w.widget);
        const bool locked = !why.isEmpty();
        const auto check = [&](const char* when) {
            for (const QString& name : writes) {
                QAction* a = actionOf(w, name);
                QVERIFY2(a, qPrintable(name));
                const QString where = QStringLiteral("%1 %2").arg(name, QLatin1String(when));
                QCOMPARE(IsLockedAction(a), locked);
                if (!locked) continue;
                QVERIFY2(!a->isEnabled(), qPrintable(where));
                QCOMPARE(a->toolTip(), why);
                QCOMPARE(a->statusTip(), why);
                // A menu that shows it shows why.
                for (QObject* o : a->associatedObjects())
                    if (auto* menu = qobject_cast<QMenu*>(o)) QVERIFY2(menu->toolTipsVisible(), qPrintable(where));
            }
            for (const QString& name : open) {
                QAction* a = actionOf(w, name);
                QVERIFY2(a, qPrintable(name));
                QVERIFY2(!IsLockedAction(a), qPrintable(name));
            }
        };
        check("from the start");
        // The popup's rules with a row selected (Add always, Delete and
        // Return Item with one row, batch with any) leave them locked; a
        // tool button of a window follows its action.
        if (w.view) {
            for (TVirtualList* tree : w.view->findChildren<TVirtualList*>()) {
                if (tree->VisibleCount() == 0) continue;
                tree->SelectNode(0);
                QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                          tree->viewport()->mapToGlobal(QPoint(5, 5)));
                QApplication::sendEvent(tree->viewport(), &menuKey);
                if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            }
        }
        check("after the popups");
        for (QToolButton* b : w.widget->findChildren<QToolButton*>())
            if (b->defaultAction() && writes.contains(b->defaultAction()->objectName()))
                QCOMPARE(b->isEnabled(), b->defaultAction()->isEnabled());
    }

    // Enter on a job opens its dialog to be read: for a Reader OK stands
    // disabled with the reason, and the job is not saved; a User may save.
    void aRecordDialogOpensToReadWithItsSaveLocked_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("mayWrite");
        QTest::newRow("Reader") << "Reader" << false;
        QTest::newRow("User") << "User" << true;
    }
    void aRecordDialogOpensToReadWithItsSaveLocked() {
        QFETCH(QString, role);
        QFETCH(bool, mayWrite);
        Window w = makeWindow("jobs", role.toStdString());
        auto* jobs = static_cast<TJobsForm*>(w.widget.get());
        jobs->show();
        jobs->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(jobs));
        jobs->vstJobs->SelectNode(jobs->JobList().FindNode(2));
        jobs->vstJobs->setFocus();
        auto seen = recordNextDialog();
        QTest::keyClick(jobs->vstJobs, Qt::Key_Return);
        QCOMPARE(seen->className, QString("vantorly::TJob_AddEditDelete"));
        QCOMPARE(seen->okEnabled, mayWrite);
        QCOMPARE(seen->okTip, mayWrite ? QString() : ReaderWhy);
    }

    // A dialog that enables OK by its own rule (jobs chosen to move) keeps
    // it disabled for a Reader; a click on it saves nothing.
    void aDialogsOwnRuleDoesNotUnlockItsSave() {
        auto f = withRole<FakeSession>("Reader");
        TOrmJobObjArray jobs{job(1, jsActive, "one"), job(2, jsActive, "two")};
        bool okAfterSelectAll = true;
        QString tip;
        vantorly::testing::whenModal<TJobs_MoveSeveral>([&](TJobs_MoveSeveral* d) {
            d->findChild<QPushButton*>("btn_SelectAll")->click();
            okAfterSelectAll = d->btn_Ok->isEnabled();
            tip = d->btn_Ok->toolTip();
            d->btn_Ok->click();
            d->btn_Cancel->click();
        });
        const TMoveOutcome outcome = TJobs_MoveSeveral::Execute(jobs, nullptr, nullptr, nullptr, f->session);
        QVERIFY(!okAfterSelectAll);
        QCOMPARE(tip, ReaderWhy);
        QCOMPARE(outcome.tried, 0);
    }

    // Which right each dialog's save needs: one's own password is every
    // role's, users are an Administrator's.
    void theSaveRightOfTheUserDialogs_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("userEditorSaves");
        QTest::newRow("Administrator") << "Administrator" << true;
        QTest::newRow("User") << "User" << false;
        QTest::newRow("Reader") << "Reader" << false;
    }
    void theSaveRightOfTheUserDialogs() {
        QFETCH(QString, role);
        QFETCH(bool, userEditorSaves);
        FakeUserSession f(role.toStdString());
        auto editor = recordNextDialog();
        TUser_AddEditDelete::Add(nullptr, f.session);
        QCOMPARE(editor->className, QString("vantorly::TUser_AddEditDelete"));
        QCOMPARE(editor->okEnabled, userEditorSaves);
        QCOMPARE(editor->okTip, userEditorSaves ? QString() : UsersWhy);
        auto password = recordNextDialog();
        TUsers_ChangePassword::Execute(nullptr, f.session);
        QCOMPARE(password->className, QString("vantorly::TUsers_ChangePassword"));
        QVERIFY(password->okEnabled);
    }

    // Insert in the stock list puts the selected item on a job (the add to
    // job dialog opens); not for a Reader, and not without a selected row.
    void insertPutsTheSelectedItemOnAJob_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("User") << "User" << true << "vantorly::Tfrm_Stock_AddToJob";
        QTest::newRow("no row selected") << "User" << false << "";
        QTest::newRow("Reader") << "Reader" << true << "";
    }
    void insertPutsTheSelectedItemOnAJob() {
        QFETCH(QString, role);
        QFETCH(bool, select);
        QFETCH(QString, dialog);
        auto f = withRole<FakeStockSession>(role.toStdString());
        auto jobs = std::make_shared<FakeJobService>();
        jobs->jobs = {job(1, jsActive, "one")};
        f->session.JobService = jobs;
        f->stock->stock = {stockItem(1, stGeneral, 5, 1), stockItem(2, stGeneral, 3, 1)};
        TGenStockForm v(nullptr, f->session);
        v.ApplyRole(f->session);
        v.Reload();
        v.resize(900, 600);
        v.show();
        v.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&v));
        TVirtualList* list = v.findChild<TVirtualList*>("vstStock");
        QVERIFY(list);
        if (select)
            list->SelectNode(1);
        else
            list->ClearSelectionNodes();
        list->setFocus();
        auto seen = recordNextDialog(dialog.isEmpty() ? 300 : 10000);
        QTest::keyClick(list, Qt::Key_Insert);
        if (dialog.isEmpty()) QTest::qWait(400);
        QCOMPARE(seen->className, dialog);
    }
};

VANTORLY_GUI_TEST_MAIN(tst_views_writes)
#include "tst_views_writes.moc"
