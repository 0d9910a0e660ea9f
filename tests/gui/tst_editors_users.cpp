// The user dialog and the password dialog. Against the reference server:
// adding a user with an initial password who can then log in, a role typed
// by hand, edits that never touch the password, deletes, refusals, and a
// changed password that logs in. Against a fake: a refused password change
// tried again in the same dialog.
#include "GuiTest.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "tst_users_fakes.h"
#include "tst_views_fakes.h"

#include "User.AddEditDelete.h"
#include "Users.ChangePassword.h"
#include "Users.Login.h"
#include "Users.Main.h"
#include "uConfig.h"
#include "uModalResult.h"
#include "uProgram.h"
#include "uVirtualList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::SignedInSession;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

// Gives a click point for a row in viewport coordinates, so callers pass it together with
// viewport(), not the list itself. The scroll has to come first: visualRect follows the scroll
// position, and a row out of view would give a point no click could reach.
QPoint rowCentre(TVirtualList* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

// Finds a row by the text in column 1, the user name, with letter case counting, and gives -1 when
// no row matches. A row number holds only until the list reloads, so tests that change users look
// it up again afterwards.
int rowOf(TVirtualList* list, const QString& userName) {
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->index(row, 1).data().toString() == userName) return row;
    return -1;
}

// QApplication::focusWidget() is null while no window of the application is active, which can
// happen on a test desktop. The dialog's own focusWidget() still remembers which child would hold
// the focus, so the focus checks work either way.
QWidget* focused(QWidget* dialog) {
    QWidget* f = QApplication::focusWidget();
    return f ? f : dialog->focusWidget();
}

} // namespace

// All tests share one server and one administrator session, and nothing resets the data between
// them. Each test therefore adds users under names of its own or works on demo users whose changed
// fields no later test expects in their old state. Qt runs the slots in the order they are
// declared, so keep that in mind when adding a test that renames, deletes or gives a new password
// to a demo user.
class tst_editors_users : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerProcess> server_;
    // Signed in as admin for the whole run; stored() reads through it and the user dialogs save
    // through it. It is declared after server_, so it is destroyed before the server object.
    std::unique_ptr<services::Session> admin_;
    // Owns the settings object. cleanupTestCase calls SetConfig(nullptr) while this still exists,
    // so the program is not left pointing at a destroyed object.
    std::unique_ptr<TConfig> config_;

    // A session of its own for a user and password, or null when refused.
    std::unique_ptr<services::Session> login(const std::string& name, const QString& password) {
        return SignedInSession(server_->port(), name, password);
    }
    // Asks the server for the user list and returns a copy of the matching record, so tests
    // compare what was really saved and not what a window shows. The copy is a snapshot: call
    // again after a change. The result is empty when the listing fails as well as when no user has
    // exactly this name.
    std::optional<TOrmUser> stored(const std::string& name) {
        TOrmUserObjArray all;
        if (!admin_->UserService->ListUsers(false, all)) return std::nullopt;
        for (const TOrmUser& u : all)
            if (u.UserName == name) return u;
        return std::nullopt;
    }

private slots:
    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        config_ = UseSettingsIn(scratch + "/settings");
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        // A failure here makes Qt skip the test functions, so none of them has to check for a
        // missing server; the server's own error text becomes the failure message.
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        admin_ = login("admin", ServerProcess::AdminPassword);
        QVERIFY(admin_);
    }
    void cleanupTestCase() {
        // Qt runs this even when initTestCase failed, and then admin_ may still be null.
        if (admin_) admin_->Disconnect();
        SetConfig(nullptr);
    }

    // ---- the user dialog ---------------------------------------------------------

    void newUserWithInitialPasswordLogsIn() {
        TUsersMain w(*admin_);
        w.show();
        QStringList seen;
        bool activeChecked = false, starred = false;
        QWidget* focus = nullptr;
        QLineEdit* userNameBox = nullptr;
        // The handler is set up before the dialog opens because act_Add->trigger() does not return
        // until the dialog is closed. It only gathers values into locals: a QCOMPARE inside the
        // lambda would return from the lambda alone and could leave the dialog open, with
        // trigger() still waiting.
        whenModal<TUser_AddEditDelete>([&](TUser_AddEditDelete* d) {
            seen << d->windowTitle() << d->btn_Ok->text() << d->cb_Role->currentText()
                 << QString::number(d->cb_Role->currentIndex()) << QString::number(d->cb_Role->count());
            activeChecked = d->cbx_IsActive->isChecked();
            starred = d->edt_Password->echoMode() == QLineEdit::Password &&
                      d->edt_PasswordConfirm->echoMode() == QLineEdit::Password;
            focus = focused(d);
            userNameBox = d->edt_UserName;
            // Typed key by key, so the text passes through the boxes' real keyboard handling;
            // tests that are about something else use setText.
            QTest::keyClicks(d->edt_UserName, "sipho");
            QTest::keyClicks(d->edt_Name, "Sipho");
            QTest::keyClicks(d->edt_Surname, "Nkosi");
            QTest::keyClicks(d->edt_Email, "sipho@example.test");
            d->mmo_Notes->setPlainText("Front desk\nMornings");
            QTest::keyClicks(d->edt_Password, "Start-1!");
            QTest::keyClicks(d->edt_PasswordConfirm, "Start-1!");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        w.act_Add->trigger();
        // The last two values say that the role box starts at index 1, "User", in a list of three
        // roles.
        QCOMPARE(seen, (QStringList{"New User", "Add", "User", "1", "3"}));
        QVERIFY(activeChecked);
        QVERIFY(starred);
        QCOMPARE(focus, userNameBox);

        // From here on the server's copy is checked, not the dialog's.
        const auto u = stored("sipho");
        QVERIFY(u);
        QCOMPARE(u->Role, std::string("User"));
        QCOMPARE(u->Notes, std::string("Front desk\nMornings"));
        QCOMPARE(u->CreatedBy, std::string("admin"));
        // A new record names its creator as its last editor too, so both fields hold admin.
        QCOMPARE(u->EditedBy, std::string("admin"));
        QVERIFY(u->IsActive);
        QVERIFY(rowOf(w.vstUser, "sipho") >= 0); // the window reloaded
        auto s = login("sipho", "Start-1!");
        QVERIFY(s);
        QCOMPARE(s->CurrentUser->Surname, std::string("Nkosi"));
        // Differs from the real password only in the first letter's case, so letter case must
        // count in passwords.
        QVERIFY(!login("sipho", "start-1!"));
    }

    void passwordMismatchKeepsTheDialogOpen() {
        MessageRecorder messages;
        bool openAfterMismatch = false;
        QWidget* focusAfterMismatch = nullptr;
        QLineEdit* confirmBox = nullptr;
        // Two presses of Ok in one dialog: "one" against "onee" is refused, then the corrected
        // confirmation is accepted. The single recorded message and the mrOk result together show
        // that the second press went through.
        whenModal<TUser_AddEditDelete>([&](TUser_AddEditDelete* d) {
            d->edt_UserName->setText("nandi");
            d->edt_Password->setText("one");
            d->edt_PasswordConfirm->setText("onee");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            openAfterMismatch = d->isVisible();
            focusAfterMismatch = focused(d);
            confirmBox = d->edt_PasswordConfirm;
            d->edt_PasswordConfirm->setText("one");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        // Blocks until the handler's second Ok closes the dialog, so the checks below see the
        // final values.
        QCOMPARE(TUser_AddEditDelete::Add(nullptr, *admin_), int(mrOk));
        QCOMPARE(messages.texts, QStringList{"Passwords do not match"});
        QVERIFY(openAfterMismatch);
        QCOMPARE(focusAfterMismatch, confirmBox);
        QVERIFY(login("nandi", "one"));
    }

    // An empty initial password: said before the call, nothing created.
    void userPasswordIsRequired() {
        MessageRecorder messages;
        bool stillOpen = false;
        QWidget* focus = nullptr;
        QLineEdit* passwordBox = nullptr;
        whenModal<TUser_AddEditDelete>([&](TUser_AddEditDelete* d) {
            d->edt_UserName->setText("nopass");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            stillOpen = d->isVisible();
            focus = focused(d);
            passwordBox = d->edt_Password;
            // The refused Ok left the dialog open; without this click Add would not return.
            d->btn_Cancel->click();
        });
        QCOMPARE(TUser_AddEditDelete::Add(nullptr, *admin_), int(mrCancel));
        QCOMPARE(messages.texts, QStringList{"A password is required"});
        QVERIFY(stillOpen);
        QCOMPARE(focus, passwordBox);
        QVERIFY(!stored("nopass"));
    }

    // The password boxes stay empty as well, yet only the user name message is expected, so the
    // name has to be checked before the password.
    void userNameIsRequired() {
        MessageRecorder messages;
        bool stillOpen = false;
        QWidget* focus = nullptr;
        QLineEdit* nameBox = nullptr;
        whenModal<TUser_AddEditDelete>([&](TUser_AddEditDelete* d) {
            d->edt_Surname->setText("Nameless");
            // A new user dialog already opens with the focus in the user name box. Moving it to
            // the notes first means that finding it back in the name box proves the dialog put it
            // there.
            d->mmo_Notes->setFocus();
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            stillOpen = d->isVisible();
            focus = focused(d);
            nameBox = d->edt_UserName;
            d->btn_Cancel->click();
        });
        QCOMPARE(TUser_AddEditDelete::Add(nullptr, *admin_), int(mrCancel));
        QCOMPARE(messages.texts, QStringList{"A user name is required"});
        QVERIFY(stillOpen);
        QCOMPARE(focus, nameBox);
    }

    // A role typed by hand is stored and shown as typed, and gets no role colour.
    void handTypedRole() {
        whenModal<TUser_AddEditDelete>([](TUser_AddEditDelete* d) {
            d->edt_UserName->setText("mgr");
            d->cb_Role->setEditText("Manager");
            d->edt_Password->setText("m");
            d->edt_PasswordConfirm->setText("m");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(TUser_AddEditDelete::Add(nullptr, *admin_), int(mrOk));
        auto u = stored("mgr");
        QVERIFY(u);
        QCOMPARE(u->Role, std::string("Manager"));
        QString shown;
        // Opens the stored record again to see how the dialog presents a role that is not in its
        // list.
        whenModal<TUser_AddEditDelete>([&](TUser_AddEditDelete* d) {
            shown = d->cb_Role->currentText() + "|" + QString::number(d->cb_Role->currentIndex());
        });
        TUser_AddEditDelete::Edit(*u, nullptr, *admin_);
        // Text and index joined in one string: the box shows "Manager", while index -1 says no
        // list entry is selected.
        QCOMPARE(shown, QString("Manager|-1"));
        QVERIFY(!TUsersMain::vstUserBeforeCellPaint(*u));
    }

    // Editing, by double click in the users window: the record's fields
    // come back, no password box, and the stored password stays.
    void editNeverChangesThePassword() {
        TUsersMain w(*admin_);
        w.show();
        // The double click below needs real row positions, which are dependable only once the
        // window has been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int row = rowOf(w.vstUser, "thandi");
        QVERIFY(row >= 0);
        // Read before the edit, because the dialog title is expected to contain the user's ID.
        const TID id = stored("thandi")->ID;
        QStringList seen;
        // Starts as true, the failing value, so the check below cannot pass if the handler never
        // ran.
        bool passwordBoxes = true;
        whenModal<TUser_AddEditDelete>([&](TUser_AddEditDelete* d) {
            seen << d->windowTitle() << d->btn_Ok->text() << d->edt_UserName->text() << d->edt_Name->text()
                 << d->edt_Surname->text() << d->cb_Role->currentText()
                 << (d->cbx_IsActive->isChecked() ? "Y" : "N");
            // When editing, both pointers are null: the boxes are not hidden, they do not exist.
            // Code that handles this dialog in both modes must not touch them for an edit.
            passwordBoxes = d->edt_Password || d->edt_PasswordConfirm;
            d->edt_Surname->setText("Mokoena-Dube");
            d->cb_Role->setCurrentIndex(2); // Reader
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        // The dialog runs inside this call, which comes back after the handler pressed Ok.
        DoubleClick(w.vstUser->viewport(), rowCentre(w.vstUser, row));
        QCOMPARE(seen, (QStringList{QString("Edit User (%1)").arg(id), "Update", "thandi", "Thandi",
                                    "Mokoena", "User", "Y"}));
        QVERIFY(!passwordBoxes);
        const auto u = stored("thandi");
        QCOMPARE(u->Surname, std::string("Mokoena-Dube"));
        QCOMPARE(u->Role, std::string("Reader"));
        QCOMPARE(u->EditedBy, std::string("admin"));
        QCOMPARE(u->CreatedBy, std::string("admin")); // as the demo made it, kept
        // The row is looked up again because the reload may have moved it; column 3 holds the
        // surname.
        QCOMPARE(w.vstUser->model()->index(rowOf(w.vstUser, "thandi"), 3).data().toString(),
                 QString("Mokoena-Dube"));
        // The demo users start with the same password as admin, so this login shows the edit left
        // it alone.
        QVERIFY(login("thandi", ServerProcess::AdminPassword));
    }

    // The server refuses a user name that is taken (letter case aside): the
    // dialog says so and stays open; the caller's record keeps what is stored.
    void refusalsKeepTheDialogOpen_data() {
        // The same clash is run through Add and through Edit; only the expected message differs.
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("message");
        QTest::newRow("create") << false << "Error adding record";
        QTest::newRow("update") << true << "Error updating record";
    }
    void refusalsKeepTheDialogOpen() {
        QFETCH(bool, update);
        QFETCH(QString, message);
        // A local copy that Edit works on. Its user name is checked after the refusal, so a dialog
        // that wrote "LERATO" into the caller's record before the server agreed would fail here.
        TOrmUser pieter = *stored("pieter");
        MessageRecorder messages;
        bool stillOpen = false;
        QString kept;
        whenModal<TUser_AddEditDelete>([&](TUser_AddEditDelete* d) {
            d->edt_UserName->setText("LERATO");
            // Only a new user has password boxes; for an edit the pointers are null. When adding
            // they must be filled, or the dialog would stop at "A password is required" and never
            // reach the server's refusal.
            if (!update) {
                d->edt_Password->setText("x");
                d->edt_PasswordConfirm->setText("x");
            }
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            stillOpen = d->isVisible();
            // What was typed has to survive the refusal, so the user can correct it instead of
            // starting again.
            kept = d->edt_UserName->text();
            d->btn_Cancel->click();
        });
        const int result = update ? TUser_AddEditDelete::Edit(pieter, nullptr, *admin_)
                                  : TUser_AddEditDelete::Add(nullptr, *admin_);
        QCOMPARE(result, int(mrCancel));
        QCOMPARE(messages.texts, QStringList{message});
        QVERIFY(stillOpen);
        QCOMPARE(kept, QString("LERATO"));
        QCOMPARE(pieter.UserName, std::string("pieter"));
        QCOMPARE(stored("pieter")->UserName, std::string("pieter"));
    }

    // Deleting asks about the user chosen in the window, and deletes that one.
    void deleteTheChosenUser() {
        TOrmUser temp;
        temp.UserName = "temp";
        temp.Name = "Tem";
        temp.Surname = "Porary";
        temp.Role = "Reader";
        temp.IsActive = true;
        // The service takes the digest of a password, not its plain text.
        temp.UserPass = PasswordDigest("t").toStdString();
        const TID id = admin_->UserService->CreateUser(temp);
        QVERIFY(id > 0);
        TUsersMain w(*admin_);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A single click selects the row; act_Delete works on the selected record.
        QTest::mouseClick(w.vstUser->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(w.vstUser, rowOf(w.vstUser, "temp")));
        {
            // Answers the question with No. The block ends this recorder before the one that
            // answers Yes takes over.
            MessageRecorder no(false);
            w.act_Delete->trigger();
            QCOMPARE(no.captions, QStringList{"Delete User"});
            // The question is built from name and surname, "Tem" and "Porary", not from the user
            // name "temp".
            QCOMPARE(no.texts, QStringList{"Delete User - Tem Porary"});
            QVERIFY(stored("temp"));
        }
        // Copied while the row still exists. After the deletion the list no longer holds the
        // record, and the copy is needed to try deleting it a second time.
        const TOrmUser chosen = *w.ListView()->Pane().SelectedRecord();
        {
            MessageRecorder yes(true);
            w.act_Delete->trigger();
            QCOMPARE(yes.kinds, QStringList{"question"});
        }
        QVERIFY(!stored("temp"));
        QVERIFY(stored("admin") && stored("pieter"));
        QCOMPARE(rowOf(w.vstUser, "temp"), -1);
        // Gone already: the server refuses, and the result is Cancel.
        MessageRecorder yes(true);
        // The question comes before the server is asked, so even a user who is gone gives two
        // messages: the question, then the error.
        QCOMPARE(TUser_AddEditDelete::Delete(chosen, nullptr, *admin_), int(mrCancel));
        QCOMPARE(yes.texts, (QStringList{"Delete User - Tem Porary", "Error Deleting User"}));
    }

    // The demo's only active administrator can be neither demoted nor
    // deactivated nor deleted: the server's reason is shown, the edit dialog
    // stays open, and nothing changes.
    void lastAdministratorStays_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("demote") << "demote";
        QTest::newRow("deactivate") << "deactivate";
        QTest::newRow("delete") << "delete";
    }
    void lastAdministratorStays() {
        QFETCH(QString, change);
        TUsersMain w(*admin_);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int row = rowOf(w.vstUser, "admin");
        QVERIFY(row >= 0);
        const QString why = "There must be at least one active administrator";
        // Deleting needs a selected row and only asks a question, while the other two changes go
        // through the edit dialog. The server must give the same reason in all three cases.
        if (change == "delete") {
            QTest::mouseClick(w.vstUser->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(w.vstUser, row));
            MessageRecorder yes(true);
            w.act_Delete->trigger();
            const TOrmUser before = *stored("admin");
            QCOMPARE(yes.texts, (QStringList{QString::fromStdString("Delete User - " + before.Name + " " +
                                                                    before.Surname),
                                             why}));
        } else {
            MessageRecorder messages;
            bool stillOpen = false;
            whenModal<TUser_AddEditDelete>([&](TUser_AddEditDelete* d) {
                if (change == "demote")
                    d->cb_Role->setCurrentIndex(1); // User
                else
                    d->cbx_IsActive->setChecked(false);
                QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
                stillOpen = d->isVisible();
                // Closes the dialog without saving once the refusal has been seen.
                d->btn_Cancel->click();
            });
            DoubleClick(w.vstUser->viewport(), rowCentre(w.vstUser, row));
            QCOMPARE(messages.texts, QStringList{why});
            QVERIFY(stillOpen);
        }
        // Read afresh from the server. The rest of the tests also depend on this account staying
        // an active administrator.
        const auto admin = stored("admin");
        QVERIFY(admin);
        QCOMPARE(admin->Role, std::string("Administrator"));
        QVERIFY(admin->IsActive);
    }

    // ---- the password dialog ---------------------------------------------------------

    // The current password first, checked by the server: a wrong one is said
    // and keeps the dialog open; the right one lets the new one in. An empty
    // new password is not sent.
    void changedPasswordLogsIn() {
        // The dialog changes the password of the session's own user, so pieter needs a session of
        // his own rather than admin_.
        auto pieter = login("pieter", ServerProcess::AdminPassword);
        QVERIFY(pieter);
        MessageRecorder messages;
        QStringList seen;
        bool currentAboveNew = false, openAfterMismatch = false, openAfterWrongCurrent = false;
        QWidget* focusAfterWrongCurrent = nullptr;
        QLineEdit* currentBox = nullptr;
        whenModal<TUsers_ChangePassword>([&](TUsers_ChangePassword* d) {
            seen << d->windowTitle() << d->btn_Ok->text() << d->btn_Cancel->text() << d->lbl_PassCurrent->text();
            seen << (focused(d) == d->edt_PassCurrent ? "focus current" : "focus elsewhere");
            seen << (d->edt_PassCurrent->echoMode() == QLineEdit::Password &&
                             d->edt_PassNew->echoMode() == QLineEdit::Password
                         ? "hidden"
                         : "shown");
            // Lower edge against upper edge: the current password box has to end above the point
            // where the new one begins.
            currentAboveNew = d->edt_PassCurrent->geometry().bottom() < d->edt_PassNew->geometry().top();
            // Both the current password and the confirmation are wrong at the first Ok, but only
            // the mismatch may be reported. The two new boxes are therefore compared before the
            // current password is checked, and the wrong current password shows up at the second
            // Ok.
            QTest::keyClicks(d->edt_PassCurrent, "not the password");
            QTest::keyClicks(d->edt_PassNew, "Pieter-2");
            QTest::keyClicks(d->edt_PassConfirm, "Pieter-3");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            openAfterMismatch = d->isVisible();
            d->edt_PassConfirm->setText("Pieter-2");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            openAfterWrongCurrent = d->isVisible();
            focusAfterWrongCurrent = focused(d);
            currentBox = d->edt_PassCurrent;
            // Only this box changes for the third Ok; the new password and its confirmation are
            // kept from before.
            d->edt_PassCurrent->setText(ServerProcess::AdminPassword);
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(TUsers_ChangePassword::Execute(nullptr, *pieter), int(mrOk));
        QCOMPARE(seen, (QStringList{"Change Password", "Change", "Cancel", "Current Password", "focus current",
                                    "hidden"}));
        QVERIFY(currentAboveNew);
        // One message for each of the three presses of Ok, in order.
        QCOMPARE(messages.texts, (QStringList{"Passwords do not match", "The current password is wrong",
                                              "Password updated successfully"}));
        QVERIFY(openAfterMismatch);
        QVERIFY(openAfterWrongCurrent);
        QCOMPARE(focusAfterWrongCurrent, currentBox);
        QVERIFY(login("pieter", "Pieter-2"));
        // The new password must replace the old one, not be accepted beside it.
        QVERIFY(!login("pieter", ServerProcess::AdminPassword));

        // Both new boxes empty: said before any call; the password stays.
        messages.texts.clear();
        bool openAfterEmpty = false;
        whenModal<TUsers_ChangePassword>([&](TUsers_ChangePassword* d) {
            // The current password is right this time, so the empty new boxes are the only thing
            // that can stop the change.
            d->edt_PassCurrent->setText("Pieter-2");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            openAfterEmpty = d->isVisible();
            d->btn_Cancel->click();
        });
        // Runs on the session opened with the old password, which stays in use after the change.
        QCOMPARE(TUsers_ChangePassword::Execute(nullptr, *pieter), int(mrCancel));
        QCOMPARE(messages.texts, QStringList{"A password is required"});
        QVERIFY(openAfterEmpty);
        QVERIFY(login("pieter", "Pieter-2"));
        QVERIFY(!login("pieter", ""));
        pieter->Disconnect();
    }

    // Without the current password's confirmation nothing is changed.
    void wrongCurrentPasswordChangesNothing() {
        FakeUserSession fake("User");
        // The fake refuses the first confirmation of the current password, and the dialog asks for
        // just one.
        fake.confirmation->answers = {false};
        MessageRecorder messages;
        bool stillOpen = false;
        whenModal<TUsers_ChangePassword>([&](TUsers_ChangePassword* d) {
            d->edt_PassCurrent->setText("guess");
            d->edt_PassNew->setText("abc");
            d->edt_PassConfirm->setText("abc");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            stillOpen = d->isVisible();
            d->btn_Cancel->click();
        });
        QCOMPARE(TUsers_ChangePassword::Execute(nullptr, fake.session), int(mrCancel));
        QCOMPARE(messages.texts, QStringList{"The current password is wrong"});
        QVERIFY(stillOpen);
        // The current password is handed over as its digest, and once only for one press of Ok.
        QCOMPARE(fake.confirmation->digests, std::vector<std::string>{PasswordDigest("guess").toStdString()});
        QVERIFY(fake.users->passwordChanges.empty());
    }

    // The fake accepts the current password but refuses the first change. Its list of answers is
    // then used up and the next change succeeds, so a second Ok on the same dialog, with nothing
    // typed again, must finish the job.
    void refusedChangeCanBeTriedAgain() {
        FakeUserSession fake("User");
        fake.users->changeAnswers = {false};
        MessageRecorder messages;
        bool openAfterRefusal = false;
        whenModal<TUsers_ChangePassword>([&](TUsers_ChangePassword* d) {
            d->edt_PassCurrent->setText("old");
            d->edt_PassNew->setText("abc");
            d->edt_PassConfirm->setText("abc");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            openAfterRefusal = d->isVisible();
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(TUsers_ChangePassword::Execute(nullptr, fake.session), int(mrOk));
        QCOMPARE(messages.texts, (QStringList{"Error updating password", "Password updated successfully"}));
        QVERIFY(openAfterRefusal);
        // The fake records each attempt as a pair of user ID and digest of the new password. Both
        // attempts must be identical, which shows that the refusal altered nothing in the boxes.
        const std::pair<TID, std::string> sent{7, PasswordDigest("abc").toStdString()};
        QCOMPARE(fake.users->passwordChanges, (std::vector<std::pair<TID, std::string>>{sent, sent}));
        // Compares against a fixed text because the check above uses PasswordDigest on both sides
        // and would still pass if the digest itself changed.
        QCOMPARE(sent.second, std::string("900150983cd24fb0d6963f7d28e17f72"));
        const std::string old = PasswordDigest("old").toStdString();
        // The current password is confirmed again for the second attempt; the first confirmation
        // is not remembered.
        QCOMPARE(fake.confirmation->digests, (std::vector<std::string>{old, old}));
    }

    // Two ways out, the Cancel button with the new boxes filled and the Escape key with nothing
    // typed. Both must give mrCancel and send no change.
    void cancelChangesNothing() {
        FakeUserSession fake("User");
        whenModal<TUsers_ChangePassword>([](TUsers_ChangePassword* d) {
            d->edt_PassNew->setText("abc");
            d->edt_PassConfirm->setText("abc");
            d->btn_Cancel->click();
        });
        QCOMPARE(TUsers_ChangePassword::Execute(nullptr, fake.session), int(mrCancel));
        whenModal<TUsers_ChangePassword>(
            [](TUsers_ChangePassword* d) { QTest::keyClick(d, Qt::Key_Escape); });
        QCOMPARE(TUsers_ChangePassword::Execute(nullptr, fake.session), int(mrCancel));
        QVERIFY(fake.users->passwordChanges.empty());
    }
};

// Supplies the program's entry point for this class. The .moc file is included after it because a
// class with Q_OBJECT defined in a .cpp file needs its generated code in the same file, after the
// class definition.
VANTORLY_GUI_TEST_MAIN(tst_editors_users)
#include "tst_editors_users.moc"
