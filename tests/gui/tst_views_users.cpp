// The users window and the login-log window. Against the reference server:
// the lists, the active-only switch, the filter after a reload, deleting
// login entries, the role guard, the list limit kept in the settings, and
// the main window's menu items. Against fakes: call counts and refusals.
#include "GuiTest.h"
#include "TestSession.h"
#include "ServerProcess.h"
#include "tst_users_fakes.h"

#include "Main.Form.h"
#include "User.AddEditDelete.h"
#include "UserLogs.Main.h"
#include "Users.ChangePassword.h"
#include "Users.Login.h"
#include "Users.Main.h"
#include "uConfig.h"
#include "uFilterStrip.h"
#include "uModalResult.h"
#include "uProgram.h"
#include "uVirtualList.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::SignedInSession;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

// The user names (or any one text column) of the rows shown, in row order.
QStringList shownTexts(TVirtualList* list, int column) {
    // Reads through the model, so the texts are those of the rows on view in their present order;
    // rows the filter hides are left out.
    QStringList out;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        out << list->model()->index(row, column).data().toString();
    return out;
}

// Lists the column captions by column index, so a position in the result is the column number the
// other helpers take: in the users window 1 is User Name and 11 is Active.
QStringList headers(TVirtualList* list) {
    QStringList out;
    for (int c = 0; c < list->ColumnCount(); ++c)
        out << list->ColumnText(c);
    return out;
}

// Gives a point in viewport coordinates, so clicks at it must be sent to list->viewport() and not
// to the list. It scrolls first, because a row outside the visible part has no rectangle a click
// could hit.
QPoint rowCentre(TVirtualList* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

// Gives the first row whose text matches exactly, or -1 when no row shown has it.
int rowOfText(TVirtualList* list, int column, const QString& text) {
    return int(shownTexts(list, column).indexOf(text));
}

// A right click on a row as the desktop delivers it: the press selects, the
// context menu event asks for the popup.
void rightClick(TVirtualList* list, int row) {
    const QPoint at = rowCentre(list, row);
    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, at);
    // The event carries both positions: the one within the viewport, which tells the row, and the
    // one on the screen, where a popup is placed. sendEvent delivers it before returning, so
    // callers can look at the popup straight away.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &menu);
}

// Separators have no text to compare, so they are written as "-"; that way a check of the list
// covers the grouping of the items as well as their order.
QStringList menuTexts(const QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Answers the next integer question with `value` (or cancels it), recording
// what it offered: caption, value, minimum, maximum.
void answerInteger(QStringList& seen, std::optional<int> value) {
    // The handler runs after this function has returned, when the dialog opens. So value is
    // captured by copy, while seen is a reference to the caller's list, which must still exist
    // when the question is asked.
    whenModal<QInputDialog>([&seen, value](QInputDialog* d) {
        // Recorded before setIntValue below, so the second entry is the number the dialog offered
        // and not the answer given to it.
        seen << d->windowTitle() << QString::number(d->intValue()) << QString::number(d->intMinimum())
             << QString::number(d->intMaximum());
        if (value) {
            d->setIntValue(*value);
            d->accept();
        } else {
            d->reject();
        }
    });
}

// A file that cannot be opened gives an empty array. Parsed as JSON that is an empty object, in
// which a missing number reads as 0, so the comparisons in the tests fail instead of crashing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The tests share one server and run in the order they are declared, and what they change there
// stays. The first one expects exactly four active users, so it has to run before
// reloadLeavesTheListUnfiltered, which adds a fifth. Tests that count calls or need a refusal use
// their own fake session and leave the server alone.
class tst_views_users : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerProcess> server_;
    // Stays signed in for the whole run. Besides serving windows it reads back what the server
    // holds, independently of the window under test.
    std::unique_ptr<services::Session> admin_;
    // The settings object in use for nearly all tests; listLimitSetStoredAndReadAgain puts another
    // in its place for a while and then brings this one back.
    std::unique_ptr<TConfig> config_;
    // The settings folder with its closing slash, kept so that a second TConfig can be opened on
    // the same file.
    QString settings_;

    // Opens a further session on the shared server under the given user name; the caller owns it
    // and disconnects it.
    std::unique_ptr<services::Session> loginAs(const std::string& name) {
        return SignedInSession(server_->port(), name);
    }
    // Asks the server itself and not a window, so a delete is checked against what is stored. It
    // uses the session already open, so reading back adds no login entry of its own.
    std::vector<TID> storedLogIDs() {
        TOrmUserLogsObjArray logs;
        admin_->UserLogsService->ListUserLogs(0, logs);
        std::vector<TID> ids;
        for (const TOrmUserLogs& l : logs)
            ids.push_back(l.ID);
        return ids;
    }

private slots:
    // The settings are in place before anything else starts. A failed check here returns at once,
    // and Qt Test then runs none of the tests.
    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        settings_ = scratch + "/settings/";
        config_ = UseSettingsIn(settings_);
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        admin_ = loginAs("admin");
        QVERIFY(admin_);
    }
    void cleanupTestCase() {
        // Qt Test calls this even when initTestCase has failed, and then there may be no admin
        // session to close.
        if (admin_) admin_->Disconnect();
        // SetConfig holds a plain pointer, so it is cleared before config_ is destroyed with the
        // test object.
        SetConfig(nullptr);
    }
    // Runs before each test and each data row. Without it the limit of 2 that
    // listLimitSetStoredAndReadAgain leaves in config_ would carry over into later login-log
    // windows.
    void init() { config_->UserLogsLimit = TConfig::DefaultUserLogsLimit; }

    // ---- users window --------------------------------------------------------

    void usersWindowListsActiveUsersColouredByRole() {
        TUsersMain w(*admin_);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QString("Users"));
        // No column for the password digest.
        QCOMPARE(headers(w.vstUser),
                 (QStringList{"ID", "User Name", "Name", "Surname", "Email", "Role", "Notes", "Created By",
                              "Created On", "Edited By", "Edited On", "Active"}));
        QCOMPARE(shownTexts(w.vstUser, 1), (QStringList{"admin", "thandi", "pieter", "lerato"}));
        QCOMPARE(w.StatusText(), QString("User Records = 4"));
        QCOMPARE(w.ListView()->PanelText(0), QString("User Records = 4"));
        QVERIFY(w.act_ShowActiveOnly->isChecked());

        // Goes from the shown row to its node and from there to the record, because row numbers
        // follow the view while records belong to nodes. A row without a colour gives "none",
        // which no colour name equals.
        auto colourOf = [&](const QString& name) {
            const int row = rowOfText(w.vstUser, 1, name);
            const auto c = w.vstUser->onRowColour(w.vstUser->Record(w.vstUser->NodeOfRow(row)));
            return c ? c->name() : QString("none");
        };
        QCOMPARE(colourOf("admin"), RowColourBlue.name());
        QCOMPARE(colourOf("thandi"), RowColourGreen.name());
        QCOMPARE(colourOf("lerato"), RowColourGrey.name());

        // Unchecked: the inactive user too, red whatever the role; checked again: as before.
        w.act_ShowActiveOnly->trigger();
        QVERIFY(!w.ActiveOnly());
        QCOMPARE(shownTexts(w.vstUser, 1), (QStringList{"admin", "thandi", "pieter", "lerato", "johan"}));
        // Column 11 is Active, the last of the headers checked above, and the inactive user is the
        // last row.
        QCOMPARE(shownTexts(w.vstUser, 11).last(), QString("N"));
        QCOMPARE(colourOf("johan"), RowColourRed.name());
        w.act_ShowActiveOnly->trigger();
        QVERIFY(w.ActiveOnly());
        QCOMPARE(shownTexts(w.vstUser, 1), (QStringList{"admin", "thandi", "pieter", "lerato"}));
    }

    void showActiveOnlyReloadsOnEveryChange() {
        FakeUserSession fake;
        fake.users->users = {user(1, "a", "User"), user(2, "b", "User", false)};
        TUsersMain w(fake.session);
        w.act_ShowActiveOnly->trigger();
        w.act_ShowActiveOnly->trigger();
        // The first true comes from the constructor, which loads the list before the window is
        // shown. The two switches add false and true, so each change asks the service again
        // instead of filtering rows already loaded.
        QCOMPARE(fake.users->listedActiveOnly, (std::vector<bool>{true, false, true}));
        QVERIFY(w.act_ShowActiveOnly->isChecked());
        // Back on active only, the inactive user 2 is gone and user 1 is left.
        QCOMPARE(w.vstUser->NodeCount(), 1);
    }

    // Being inactive outranks the role: the same "Administrator" is blue when active and red when
    // not. An active user whose role is not one of the three exact names gets no colour.
    void rowColours_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("colour");
        QTest::newRow("Administrator") << "Administrator" << true << RowColourBlue.name();
        QTest::newRow("User") << "User" << true << RowColourGreen.name();
        QTest::newRow("Reader") << "Reader" << true << RowColourGrey.name();
        QTest::newRow("a hand-typed role: none") << "Manager" << true << "none";
        QTest::newRow("case matters") << "administrator" << true << "none";
        QTest::newRow("inactive administrator") << "Administrator" << false << RowColourRed.name();
        QTest::newRow("inactive, another role") << "Manager" << false << RowColourRed.name();
    }
    void rowColours() {
        QFETCH(QString, role);
        QFETCH(bool, active);
        QFETCH(QString, colour);
        // Calls the colour rule directly on a made-up record, so neither a window nor the server
        // is needed.
        const auto c = TUsersMain::vstUserBeforeCellPaint(user(1, "x", role.toStdString(), active));
        QCOMPARE(c ? c->name() : QString("none"), colour);
    }

    // After a reload every row shows although the filter box keeps its text;
    // the next keystroke filters again.
    void reloadLeavesTheListUnfiltered() {
        TUsersMain w(*admin_);
        w.show();
        QTest::keyClicks(w.ListView()->pnl_Filter->edt_Filter, "lerat");
        QCOMPARE(shownTexts(w.vstUser, 1), QStringList{"lerato"});
        // The handler must be in place before act_Add runs, because the modal dialog keeps
        // trigger() from returning until it is closed.
        whenModal<TUser_AddEditDelete>([](TUser_AddEditDelete* d) {
            d->edt_UserName->setText("filtertest");
            d->edt_Password->setText("pw");
            d->edt_PasswordConfirm->setText("pw");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        w.act_Add->trigger();
        QCOMPARE(w.ListView()->pnl_Filter->edt_Filter->text(), QString("lerat"));
        // Five rows are the four active users from the start plus the one just added. With "lerat"
        // still applied there would be one.
        QCOMPARE(shownTexts(w.vstUser, 1).size(), 5);
        QVERIFY(shownTexts(w.vstUser, 1).contains("filtertest"));
        // The key is added to the text that was kept, so the box reads "lerato" and the filter
        // works on the whole of it, not on "o" alone.
        QTest::keyClicks(w.ListView()->pnl_Filter->edt_Filter, "o");
        QCOMPARE(shownTexts(w.vstUser, 1), QStringList{"lerato"});
    }

    void menusToolBarAndPopup() {
        FakeUserSession fake;
        fake.users->listOk = false;
        // Must exist before the window does: the constructor loads the list, and with listOk false
        // that raises the error message, which would otherwise wait for an answer.
        MessageRecorder messages;
        TUsersMain w(fake.session);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(messages.texts, QStringList{"Error retrieving Users"});
        QCOMPARE(w.StatusText(), QString("User Records = 0"));

        QCOMPARE(menuTexts(w.mnu_File), QStringList{"E&xit"});
        QCOMPARE(menuTexts(w.mnu_Users), (QStringList{"&Add", "&Edit", "&Delete", "-", "Show Active Only"}));
        QCOMPARE(menuTexts(w.pum_Bin), (QStringList{"&Add", "&Edit", "&Delete", "-", "Copy", "Export..."}));
        QCOMPARE(w.tb_Add->defaultAction(), w.act_Add);
        QCOMPARE(w.tb_Delete->defaultAction(), w.act_Delete);
        QCOMPARE(w.tb_Edit->size(), QSize(40, 40));
        QCOMPARE(w.ToolBar1->iconSize(), QSize(32, 32));

        // Nothing to edit or delete: said, and the popup offers only Add.
        messages.texts.clear();
        // The list is empty after the failed load, yet both actions are still enabled and answer
        // with a message. Only the open popup greys them out.
        w.act_Edit->trigger();
        w.act_Delete->trigger();
        QCOMPARE(messages.texts,
                 (QStringList{"Please select a record first", "Please select a record first"}));
        w.vstUserGetPopupMenu(w.vstUser->viewport()->mapToGlobal(QPoint(10, 10)));
        QVERIFY(w.pum_Bin->isVisible());
        QVERIFY(w.act_Add->isEnabled() && !w.act_Edit->isEnabled() && !w.act_Delete->isEnabled());
        w.pum_Bin->hide();
        // The menu bar and the tool bar show the same actions: back when the popup closes.
        QVERIFY(w.act_Edit->isEnabled() && w.act_Delete->isEnabled());

        fake.users->listOk = true;
        fake.users->users = {user(1, "a", "User"), user(2, "b", "Reader")};
        w.Reload();
        // Row 0 is selected after a load, so clicking row 1 shows that the right press itself
        // moves the selection, here to the user with ID 2.
        rightClick(w.vstUser, 1);
        QVERIFY(w.pum_Bin->isVisible());
        QCOMPARE(w.ListView()->Pane().SelectedID(), TID(2));
        QVERIFY(w.act_Edit->isEnabled() && w.act_Delete->isEnabled());
        w.pum_Bin->hide();

        // Exit closes the window.
        w.act_Close->trigger();
        QVERIFY(!w.isVisible());
    }

    void selectionKeptOverAReload() {
        FakeUserSession fake;
        fake.users->users = {user(1, "a", "User"), user(2, "b", "User"), user(3, "c", "User")};
        TUsersMain w(fake.session);
        w.show();
        QCOMPARE(w.ListView()->Pane().SelectedID(), TID(1)); // nothing remembered: the first row
        // Picks the last row on purpose: a reload that fell back to the first row would give ID 1
        // and fail the check below, while keeping the selection by ID gives 3.
        QTest::mouseClick(w.vstUser->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(w.vstUser, 2));
        w.Reload();
        QCOMPARE(w.ListView()->Pane().SelectedID(), TID(3));
    }

    // Opened from the menu: maximised, and the list's layout is saved when
    // the window closes and loaded by the next one. Not for non-administrators.
    void openWindowKeepsTheLayout() {
        {
            FakeUserSession reader("Reader");
            MessageRecorder messages;
            TUsersMain::OpenWindow(nullptr, reader.session);
            QCOMPARE(messages.texts, QStringList{"Only administrators can manage users"});
            // No list call at all: the role is refused before a window could load anything.
            QVERIFY(reader.users->listedActiveOnly.empty());
        }
        // A layout left from an earlier run would satisfy the exists check below even if closing
        // the window saved nothing.
        QFile::remove(config_->layoutFilePath(TUsersMain::LayoutName));
        FakeUserSession admin;
        QString caption;
        bool maximised = false, closed = false;
        // OpenWindow returns only once the window is closed, so the handler has to do the work and
        // close it. It stores its findings in the locals, because a failed QVERIFY inside the
        // lambda would leave only the lambda and not the test.
        whenModal<TUsersMain>([&](TUsersMain* w) {
            caption = w->windowTitle();
            maximised = w->windowState() & Qt::WindowMaximized;
            w->vstUser->SetColumnVisible(6, false);
            w->act_Close->trigger();
            closed = !w->isVisible();
        });
        TUsersMain::OpenWindow(nullptr, admin.session);
        QCOMPARE(caption, QString("Users"));
        QVERIFY(maximised);
        QVERIFY(closed);
        QVERIFY(QFile::exists(config_->layoutFilePath(TUsersMain::LayoutName)));
        // The layout is applied while the window is constructed, so column 6 (Notes) is already
        // hidden without a show().
        TUsersMain again(admin.session);
        QVERIFY(!again.vstUser->IsColumnVisible(6));
        // Removed so that users windows opened later start with all their columns again.
        QFile::remove(config_->layoutFilePath(TUsersMain::LayoutName));
    }

    // ---- login-log window ------------------------------------------------------

    void loginLogAsksForFiftyEntries() {
        FakeUserSession fake;
        // Sixty entries, newest ID first, are more than the limit of 50. The window then shows 50
        // rows starting at ID 60, which makes the effect of the limit visible.
        for (TID id = 60; id >= 1; --id)
            fake.logs->logs.push_back(logEntry(id, std::string("u").append(std::to_string(id))));
        TUserLogsMain w(fake.session);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QString("Login Logs"));
        QCOMPARE(fake.logs->askedLimits, std::vector<std::int64_t>{50});
        QCOMPARE(w.ListView()->PanelText(0), QString("Limit 50"));
        QCOMPARE(w.ListView()->PanelText(1), QString("Login records = 50"));
        QCOMPARE(headers(w.vstUserLogs),
                 (QStringList{"ID", "User Name", "Name", "Surname", "Client Vers", "Login Time"}));
        QCOMPARE(shownTexts(w.vstUserLogs, 0).first(), QString("60"));
        // Login entries come from logins only: Add and Edit do nothing.
        QVERIFY(!w.tb_Add->isEnabled() && !w.tb_Edit->isEnabled());
        QVERIFY(w.tb_Delete->isVisible() && w.tb_Delete->defaultAction() == w.act_Delete);
        QCOMPARE(menuTexts(w.mnu_Users), (QStringList{"&Delete", "-", "Set List Limit"}));
        QCOMPARE(menuTexts(w.pum_UserLogs),
                 (QStringList{"&Delete", "Set List Limit", "-", "Copy", "Export..."}));
        // Login entries have no colour rule, unlike the rows of the users window.
        QVERIFY(!w.vstUserLogs->onRowColour);

        fake.logs->listOk = false;
        MessageRecorder messages;
        w.Reload();
        QCOMPARE(messages.texts, QStringList{"Error retrieving Users"});
        // A failed reload empties the list; the 50 rows loaded before do not stay on view.
        QCOMPARE(w.ListView()->PanelText(1), QString("Login records = 0"));
    }

    void deleteSelectedLoginEntries() {
        TUserLogsMain w(*admin_);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The clicks below use rows 1 and 3, so at least four rows are needed.
        QVERIFY(w.vstUserLogs->NodeCount() >= 4);
        // Rows 1 and 3 (row 0 is selected at first: a plain click moves off it).
        QTest::mouseClick(w.vstUserLogs->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(w.vstUserLogs, 1));
        QTest::mouseClick(w.vstUserLogs->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          rowCentre(w.vstUserLogs, 3));
        // The IDs are read before the delete, because afterwards the rows move up and the same row
        // numbers mean other entries.
        const TID first = shownTexts(w.vstUserLogs, 0)[1].toLongLong();
        const TID second = shownTexts(w.vstUserLogs, 0)[3].toLongLong();
        const std::size_t before = storedLogIDs().size();

        rightClick(w.vstUserLogs, 3); // on a selected row: the selection stays
        QVERIFY(w.pum_UserLogs->isVisible());
        QVERIFY(w.act_Delete->isEnabled() && w.act_Delete->isVisible());
        w.pum_UserLogs->hide();
        {
            // This recorder answers questions with no. Its block ends before the next recorder is
            // made, so the two do not overlap, and the unchanged count shows that a refusal
            // deletes nothing.
            MessageRecorder no(false);
            w.act_Delete->trigger();
            QCOMPARE(no.kinds, QStringList{"question"});
            QCOMPARE(no.captions, QStringList{"Delete Login Entries"});
            QCOMPARE(no.texts, QStringList{"Delete 2 login entries?"});
            QCOMPARE(storedLogIDs().size(), before);
        }
        {
            MessageRecorder yes(true);
            w.act_Delete->trigger();
            QCOMPARE(yes.texts, QStringList{"Delete 2 login entries?"});
        }
        const std::vector<TID> left = storedLogIDs();
        QCOMPARE(left.size(), before - 2);
        QVERIFY(std::find(left.begin(), left.end(), first) == left.end());
        QVERIFY(std::find(left.begin(), left.end(), second) == left.end());
        // The window reloads after the delete and agrees with the server. The two counts can only
        // match while the server holds no more than the 50 entries the window asks for.
        QCOMPARE(w.ListView()->PanelText(1), QString("Login records = %1").arg(left.size()));
        QVERIFY(!shownTexts(w.vstUserLogs, 0).contains(QString::number(first)));
    }

    // A selected row hidden by the filter is not deleted with the others.
    void deleteActsOnTheRowsShown() {
        FakeUserSession fake;
        fake.logs->logs = {logEntry(3, "ann"), logEntry(2, "bob"), logEntry(1, "ann")};
        TUserLogsMain w(fake.session);
        w.show();
        // Row 0 is selected from the start, so a Ctrl click on row 1 makes two.
        QTest::mouseClick(w.vstUserLogs->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          rowCentre(w.vstUserLogs, 1));
        QCOMPARE(w.vstUserLogs->SelectedCount(), 2); // ann (3) and bob (2)
        // The filter hides bob (2) and leaves both ann rows, of which only 3 is selected. So one
        // entry is deleted: neither the hidden 2 nor the unselected 1 goes with it.
        QTest::keyClicks(w.ListView()->pnl_Filter->edt_Filter, "ann");
        MessageRecorder yes(true);
        w.act_Delete->trigger();
        QCOMPARE(yes.texts, QStringList{"Delete 1 login entry?"});
        QCOMPARE(fake.logs->deleted, std::vector<TIDDynArray>{TIDDynArray{3}});
    }

    void refusedDeleteKeepsTheList() {
        FakeUserSession fake;
        fake.logs->logs = {logEntry(2, "ann"), logEntry(1, "bob")};
        fake.logs->deleteOk = false;
        TUserLogsMain w(fake.session);
        MessageRecorder yes(true);
        // The window selects its first row on loading, so the delete has one entry to ask about
        // without any click.
        w.act_Delete->trigger();
        QCOMPARE(yes.texts, (QStringList{"Delete 1 login entry?", "Error Deleting Login Entries"}));
        // The one call is the constructor's. After a refused delete the list is left as it was,
        // with both rows.
        QCOMPARE(fake.logs->askedLimits.size(), std::size_t(1)); // no reload
        QCOMPARE(w.vstUserLogs->NodeCount(), 2);

        // An empty list: nothing to delete, and the popup offers no delete.
        fake.logs->logs.clear();
        w.Reload();
        yes.texts.clear();
        w.act_Delete->trigger();
        QCOMPARE(yes.texts, QStringList{"Please select a record first"});
        // Opening the popup over an empty list disables the shared action, and closing it enables
        // the action again, so that the menu bar and the tool button are not left grey.
        w.vstUserLogsGetPopupMenu(QPoint(10, 10));
        QVERIFY(!w.act_Delete->isEnabled());
        w.pum_UserLogs->hide();
        QVERIFY(w.act_Delete->isEnabled());
    }

    // For everybody but an administrator the delete is hidden from the
    // window's start (tool button and menu items with it) and refused when
    // run all the same.
    void deleteGuardForNonAdministrators() {
        // This window runs on the session of a user without the administrator role, while the
        // counts below are read through admin_.
        auto thandi = loginAs("thandi");
        QVERIFY(thandi);
        TUserLogsMain w(*thandi);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.vstUserLogs->NodeCount() > 0);
        QVERIFY(!w.act_Delete->isVisible());
        QVERIFY(!w.tb_Delete->isVisible());
        w.mnu_Users->popup(w.mapToGlobal(QPoint(20, 20)));
        // The first item of this menu is &Delete, so its entry must be hidden together with the
        // action.
        QVERIFY(!w.mnu_Users->actions().first()->isVisible());
        w.mnu_Users->hide();
        // Opening the popup sets the state of its actions anew; it must not bring the hidden
        // delete back.
        rightClick(w.vstUserLogs, 0);
        QVERIFY(!w.act_Delete->isVisible());
        w.pum_UserLogs->hide();

        // Counted after the login above, so that the entry this login may add cannot upset the
        // comparison.
        const std::size_t before = storedLogIDs().size();
        // Answers yes to everything, so only the role check can stop the delete. The single
        // "message" kind shows that the question was not even asked.
        MessageRecorder yes(true);
        w.act_Delete->trigger();
        QCOMPARE(yes.kinds, QStringList{"message"});
        QCOMPARE(yes.texts, QStringList{"Only administrators can delete login entries"});
        QCOMPARE(storedLogIDs().size(), before);
        thandi->Disconnect();
    }

    void listLimitSetStoredAndReadAgain() {
        // Starts without a settings file; otherwise the check that a cancel stores nothing could
        // not tell an old file from a new one.
        QFile::remove(config_->settingsFilePath());
        QStringList seen;
        {
            TUserLogsMain w(*admin_);
            w.show();
            // More than two entries are needed, or the limit of 2 set below would cut nothing off.
            QVERIFY(w.vstUserLogs->NodeCount() > 2);
            answerInteger(seen, std::nullopt);
            w.act_SetListLimit->trigger();
            QCOMPARE(seen, (QStringList{"Set List Limit", "50", "1", "100000"}));
            QCOMPARE(w.Limit(), 50);
            QVERIFY(!QFile::exists(config_->settingsFilePath())); // a cancel stores nothing

            seen.clear();
            answerInteger(seen, 2);
            w.act_SetListLimit->trigger();
            QCOMPARE(w.Limit(), 2);
            // The new limit reloads the list at once; the window need not be opened again.
            QCOMPARE(w.vstUserLogs->NodeCount(), 2);
            QCOMPARE(w.ListView()->PanelText(0), QString("Limit 2"));
            QCOMPARE(config_->UserLogsLimit, 2);
        }
        // Stored at once, and read by the next start.
        const QJsonObject file = QJsonDocument::fromJson(readFile(config_->settingsFilePath())).object();
        QCOMPARE(file.value("UserLogsLimit").toInt(), 2);
        // A fresh settings object on the same folder stands for the next program start: it knows
        // only what Load finds in the file.
        TConfig restarted(settings_, "Config.json");
        restarted.Load();
        QCOMPARE(restarted.UserLogsLimit, 2);
        // The window takes its limit from the current settings object when it is made, so the
        // restarted one has to be installed first.
        SetConfig(&restarted);
        {
            TUserLogsMain w(*admin_);
            QCOMPARE(w.Limit(), 2);
            QCOMPARE(w.vstUserLogs->NodeCount(), 2);
            seen.clear();
            answerInteger(seen, 3);
            w.act_SetListLimit->trigger();
            // Entry 1 of what was recorded is the value offered: the stored 2, not the default 50.
            QCOMPARE(seen.mid(1, 1), QStringList{"2"}); // the question starts at the limit in use
        }
        // Brings back the object that init() resets. The window that used the restarted settings
        // is gone with the block above.
        SetConfig(config_.get());
        QFile::remove(config_->settingsFilePath());
    }

    // The limit is a key added to the settings file: files written before it
    // load with the default, and so do values out of range.
    void listLimitKeyInTheSettingsFile_data() {
        // The range is 1 to 100000 with both ends allowed. A value outside it is not moved to the
        // nearest end: 100001 gives 50, not 100000. Nor are wrong types converted: 2.5 does not
        // become 2, and the text "70" does not become 70.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("limit");
        QTest::newRow("older file without the key") << QByteArray(R"({"LastUser": "bob", "VAT": 14})") << 50;
        QTest::newRow("stored") << QByteArray(R"({"UserLogsLimit": 250})") << 250;
        QTest::newRow("the most") << QByteArray(R"({"UserLogsLimit": 100000})") << 100000;
        QTest::newRow("zero") << QByteArray(R"({"UserLogsLimit": 0})") << 50;
        QTest::newRow("negative") << QByteArray(R"({"UserLogsLimit": -5})") << 50;
        QTest::newRow("too many") << QByteArray(R"({"UserLogsLimit": 100001})") << 50;
        QTest::newRow("not a whole number") << QByteArray(R"({"UserLogsLimit": 2.5})") << 50;
        QTest::newRow("a text") << QByteArray(R"({"UserLogsLimit": "70"})") << 50;
    }
    void listLimitKeyInTheSettingsFile() {
        QFETCH(QByteArray, file);
        QFETCH(int, limit);
        // A folder of its own for each row, so the settings file shared by the other tests is not
        // touched.
        QTemporaryDir dir;
        QFile f(dir.filePath("Config.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        // Closing writes out the buffered text; Load opens the file by its path and could
        // otherwise find it empty.
        f.close();
        TConfig c(dir.path() + "/", "Config.json");
        c.Load();
        QCOMPARE(c.UserLogsLimit, limit);
        // Every save writes the key, after the seven older ones.
        QVERIFY(c.Save());
        const QByteArray saved = readFile(c.settingsFilePath());
        // The order is checked in the raw bytes, because a parsed QJsonObject keeps its keys
        // sorted and no longer tells how the file was written.
        QVERIFY(saved.indexOf("\"UserLogsLimit\"") > saved.indexOf("\"StockDocWidth\""));
        // What is saved is the limit in use, so a file that came with -5 now holds 50.
        QCOMPARE(QJsonDocument::fromJson(saved).object().value("UserLogsLimit").toInt(), limit);
    }

    // ---- the main window's items ------------------------------------------------

    void mainWindowOpensTheWindows() {
        // The main window is given no session here, so the test signs in the program's shared one
        // instead of using admin_.
        auto& s = services::TheSession();
        s.setEndpoint({"127.0.0.1", server_->port()});
        QVERIFY(s.Connect());
        QVERIFY(s.Authenticate("admin", PasswordDigest(ServerProcess::AdminPassword).toStdString()));
        // Reads the user's record into the existing CurrentUser object. The users window opens for
        // administrators only, so the session has to know who is signed in.
        QVERIFY(s.UserService->GetUser("admin", PasswordDigest(ServerProcess::AdminPassword).toStdString(),
                                       *s.CurrentUser));
        {
            // The factory makes no page views, since the menu items under test open windows of
            // their own. The block destroys the form before the session is disconnected.
            TMainForm form([](TTabView, QWidget*) -> TViewForm* { return nullptr; });
            QStringList seen;
            for (const char* name : {"act_OpenUsers", "act_OpenUserLogins", "act_Users_ChangePassword"}) {
                QAction* a = form.findChild<QAction*>(name);
                QVERIFY2(a && a->isEnabled() && a->isVisible(), name);
                // A new handler is set for each action and before its trigger, since the window is
                // modal. It waits for any QDialog, so the titles recorded tell which window each
                // action opened.
                whenModal<QDialog>([&seen](QDialog* d) { seen << d->windowTitle(); });
                a->trigger();
            }
            QCOMPARE(seen, (QStringList{"Users", "Login Logs", "Change Password"}));
        }
        s.Disconnect();
    }
};

// The test class with its Q_OBJECT is defined in this .cpp, so the generated meta-object code has
// to be included after it; without that include the program does not link.
VANTORLY_GUI_TEST_MAIN(tst_views_users)
#include "tst_views_users.moc"
