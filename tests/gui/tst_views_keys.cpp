// The keys every list view answers, shown on the jobs view with real key
// presses in an active window: F5 reloads, Ctrl+F and F3 go to the filter
// box, Enter edits the selected row, Delete asks before deleting, Ctrl+N
// adds; a Reader's add and delete stay disabled, with the reason as their
// tooltip; the document popup opens; the status bar's panels grow with the
// font.
#include "GuiTest.h"
#include "TestSession.h"
#include "tst_views_fakes.h"

#include "Jobs.Form.h"
#include "uConfig.h"
#include "uFilterStrip.h"
#include "uVirtualList.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::UseSettingsIn;

namespace {

struct Shown {
    FakeSession fake;
    TJobsForm form;
    explicit Shown(const std::string& role = "Administrator") : form((setRole(fake, role), nullptr), fake.session) {
        fake.jobs->jobs = {job(1, jsActive, "one"), job(2, jsCompleted, "two")};
        form.resize(900, 600);
        form.Reload();
    }
    static int setRole(FakeSession& f, const std::string& role) {
        f.session.CurrentUser->Role = role;
        return 0;
    }
    bool show() {
        form.show();
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form);
    }
};

// What a key opened: the dialog's class and its title or question.
struct Opened {
    QString className;
    QString text;
};

std::shared_ptr<Opened> recordNextDialog(int timeoutMs = 10000) {
    auto seen = std::make_shared<Opened>();
    vantorly::testing::whenModal<QDialog>(
        [seen](QDialog* d) {
            seen->className = QString::fromLatin1(d->metaObject()->className());
            if (auto* box = qobject_cast<QMessageBox*>(d))
                seen->text = box->text();
            else
                seen->text = d->windowTitle();
        },
        timeoutMs);
    return seen;
}

} // namespace

class tst_views_keys : public QObject {
    Q_OBJECT
    std::unique_ptr<TConfig> config_;

private slots:
    void initTestCase() {
        config_ = UseSettingsIn(vantorly::testing::guiEnvironment()->scratch() + "/settings");
    }
    void cleanupTestCase() { SetConfig(nullptr); }

    void recordKeysOnTheSelectedRow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("text");
        QTest::newRow("Enter edits") << int(Qt::Key_Return) << 0 << "vantorly::TJob_AddEditDelete" << "Edit Job (2)";
        QTest::newRow("keypad Enter edits") << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                            << "vantorly::TJob_AddEditDelete" << "Edit Job (2)";
        QTest::newRow("Delete asks") << int(Qt::Key_Delete) << 0 << "QMessageBox" << "Delete Job - ID=2";
        QTest::newRow("Ctrl+N adds") << int(Qt::Key_N) << int(Qt::ControlModifier) << "vantorly::TJob_AddEditDelete"
                                     << "Add Job";
    }
    void recordKeysOnTheSelectedRow() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, dialog);
        QFETCH(QString, text);
        Shown v;
        QVERIFY(v.show());
        v.form.vstJobs->SelectNode(v.form.JobList().FindNode(2));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(v.form.vstJobs));
        auto seen = recordNextDialog();
        QTest::keyClick(v.form.vstJobs, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(seen->className, dialog);
        QVERIFY2(seen->text.startsWith(text), qPrintable(seen->text));
        // The question was not answered: nothing was deleted.
        QCOMPARE(v.fake.jobs->jobs.size(), std::size_t(2));
    }

    // Without a selected row Enter and Delete open nothing.
    void rowKeysWithoutASelectionDoNothing() {
        Shown v;
        QVERIFY(v.show());
        v.form.vstJobs->ClearSelectionNodes();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Delete})
            QCOMPARE(vantorly::testing::modalOpenedBy([&] { QTest::keyClick(v.form.vstJobs, key); }), QString());
    }

    void f5ReloadsFromAnywhereInTheView() {
        Shown v;
        QVERIFY(v.show());
        QCOMPARE(v.form.vstJobs->VisibleCount(), 2);
        v.fake.jobs->jobs.push_back(job(3, jsActive, "three"));
        QTest::keyClick(v.form.vstJobs, Qt::Key_F5);
        QCOMPARE(v.form.vstJobs->VisibleCount(), 3);
        v.fake.jobs->jobs.push_back(job(4, jsActive, "four"));
        v.form.pnl_Filter->edt_Filter->setFocus();
        QTest::keyClick(v.form.pnl_Filter->edt_Filter, Qt::Key_F5);
        QCOMPARE(v.form.vstJobs->VisibleCount(), 4);
    }

    void findKeysGoToTheFilterBox_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier);
        QTest::newRow("F3") << int(Qt::Key_F3) << 0;
    }
    void findKeysGoToTheFilterBox() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Shown v;
        QVERIFY(v.show());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(v.form.vstJobs));
        v.form.pnl_Filter->edt_Filter->setText("two");
        v.form.vstJobs->setFocus();
        QTest::keyClick(v.form.vstJobs, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(v.form.pnl_Filter->edt_Filter));
        // The old text is selected, so typing replaces it.
        QCOMPARE(v.form.pnl_Filter->edt_Filter->selectedText(), QString("two"));
    }

    void aReaderCannotAddOrDelete() {
        Shown v("Reader");
        v.form.ApplyRole(v.fake.session);
        QVERIFY(v.show());
        for (QAction* a : {v.form.act_JobAdd, v.form.act_JobDelete, v.form.act_DocAdd, v.form.act_DocDelete}) {
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
            QVERIFY(a->toolTip().contains("Reader"));
        }
        QVERIFY(v.form.act_JobEdit->isEnabled() || v.form.act_JobEdit->toolTip().isEmpty());
        // The popup's record rule does not enable them again.
        v.form.vstJobs->SelectNode(v.form.JobList().FindNode(2));
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(20, 20), v.form.vstJobs->viewport()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(v.form.vstJobs->viewport(), &menuKey);
        QVERIFY(v.form.pum_Jobs->isVisible());
        QVERIFY(!v.form.act_JobAdd->isEnabled());
        QVERIFY(!v.form.act_JobDelete->isEnabled());
        QVERIFY(v.form.act_JobEdit->isEnabled());
        v.form.pum_Jobs->close();
        // Nor do their keys run them; Enter still opens the job to read it.
        v.form.vstJobs->setFocus();
        QCOMPARE(vantorly::testing::modalOpenedBy(
                     [&] { QTest::keyClick(v.form.vstJobs, Qt::Key_N, Qt::ControlModifier); }),
                 QString());
        QCOMPARE(vantorly::testing::modalOpenedBy([&] { QTest::keyClick(v.form.vstJobs, Qt::Key_Delete); }),
                 QString());
    }

    // The documents' popup opens the selected document first; a Reader may
    // open it too.
    void theDocumentPopupOpens_data() {
        QTest::addColumn<QString>("role");
        QTest::newRow("Administrator") << "Administrator";
        QTest::newRow("Reader") << "Reader";
    }
    void theDocumentPopupOpens() {
        QFETCH(QString, role);
        Shown v(role.toStdString());
        v.fake.docs->docs = {doc(201, 2, "two.pdf")};
        v.form.Reload();
        v.form.ApplyRole(v.fake.session);
        QVERIFY(v.show());
        v.form.vstJobs->SelectNode(v.form.JobList().FindNode(2));
        QCOMPARE(v.form.vstDocs->SelectedCount(), 1);
        QCOMPARE(v.form.pum_Docs->actions().value(0), v.form.act_DocOpen);
        QCOMPARE(v.form.act_DocOpen->text(), QString("&Open Doc"));
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(20, 20),
                                  v.form.vstDocs->viewport()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(v.form.vstDocs->viewport(), &menuKey);
        QVERIFY(v.form.pum_Docs->isVisible());
        QVERIFY(v.form.act_DocOpen->isEnabled());
        QCOMPARE(v.form.act_DocAdd->isEnabled(), role != "Reader");
        v.form.pum_Docs->close();
        // Without a selected document it stands disabled.
        v.form.vstDocs->ClearSelectionNodes();
        QApplication::sendEvent(v.form.vstDocs->viewport(), &menuKey);
        QVERIFY(!v.form.act_DocOpen->isEnabled());
        v.form.pum_Docs->close();
    }

    // The header's menu from the keyboard: Sort By sorts as a header click
    // does (a second time the other way), Columns... opens the chooser.
    void theHeaderMenuFromTheKeyboard() {
        Shown v;
        v.fake.jobs->jobs = {job(1, jsActive, "zeta"), job(2, jsActive, "alpha"), job(3, jsActive, "mid")};
        v.form.Reload();
        QVERIFY(v.show());
        // The menu of this press (one closed before may wait to be deleted).
        const auto headerMenu = [&]() -> QMenu* {
            for (QMenu* m : v.form.vstJobs->findChildren<QMenu*>("mnu_Header"))
                if (m->isVisible()) return m;
            return nullptr;
        };
        const auto firstRowID = [&] { return static_cast<const TOrmJob*>(v.form.vstJobs->NodeAt(0).record)->ID; };
        const auto sortByFault = [&] {
            QTest::keyClick(v.form.vstJobs, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
            QMenu* menu = headerMenu();
            QVERIFY(menu);
            auto* sort = menu->findChild<QMenu*>("mnu_SortBy");
            QVERIFY(sort);
            QAction* fault = nullptr;
            for (QAction* a : sort->actions())
                if (a->text() == "Fault Description") fault = a;
            QVERIFY(fault);
            fault->trigger();
            menu->close();
        };
        sortByFault();
        const TID once = firstRowID();
        QVERIFY(once == 2 || once == 1); // alpha first, or zeta first
        sortByFault();
        QCOMPARE(firstRowID(), once == 2 ? TID(1) : TID(2));

        QString chooser;
        vantorly::testing::whenModal<QDialog>(
            [&](QDialog* d) { chooser = QString::fromLatin1(d->metaObject()->className()); });
        QTest::keyClick(v.form.vstJobs, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
        QMenu* menu = headerMenu();
        QVERIFY(menu);
        menu->actions().value(0)->trigger();
        QCOMPARE(chooser, QString("vantorly::TColChooser"));
    }

    void roleRulesOfTheClient_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("users");
        QTest::newRow("Administrator") << "Administrator" << true << true;
        QTest::newRow("User") << "User" << true << false;
        QTest::newRow("Reader") << "Reader" << false << false;
        QTest::newRow("typed by hand") << "Manager" << false << false;
        QTest::newRow("lower case") << "administrator" << false << false;
    }
    void roleRulesOfTheClient() {
        QFETCH(QString, role);
        QFETCH(bool, write);
        QFETCH(bool, users);
        FakeSession f;
        f.session.CurrentUser->Role = role.toStdString();
        QCOMPARE(services::MayWrite(f.session), write);
        QCOMPARE(services::MayAdministerUsers(f.session), users);
    }

    // Panels laid out for the standard font are minimums: with a font of
    // twice the line height they ask for twice the width, but never for more
    // than their share of the screen, so that the view still fits it; and
    // they are never cut to a fixed width.
    void statusPanelsGrowWithTheFont() {
        const QFont before = QApplication::font();
        QFont big = before;
        big.setPixelSize(28);
        QApplication::setFont(big);
        const double scale = std::max(1.0, QFontMetricsF(big).height() / 16.0);
        const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
        {
            Shown v;
            int total = 0;
            for (int i = 0; i < 4; ++i) {
                auto* panel = v.form.StatusBar1->findChild<QLabel*>(QString("StatusBar1_Panel%1").arg(i));
                QVERIFY(panel);
                QCOMPARE(panel->minimumWidth(), std::min(int(std::lround(200 * scale)), (screen - 40) / 4));
                QVERIFY(panel->maximumWidth() > panel->minimumWidth());
                total += panel->minimumWidth();
            }
            QVERIFY(total <= screen);
            QVERIFY(v.form.minimumSizeHint().width() <= screen);
        }
        QApplication::setFont(before);
    }
};

VANTORLY_GUI_TEST_MAIN(tst_views_keys)
#include "tst_views_keys.moc"
