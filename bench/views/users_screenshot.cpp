// Grabs the users window (all users, the inactive one included), the login
// log as an administrator (two entries selected) and as a user (no delete),
// the user dialog in add mode (with a hand-typed role) and in edit mode, and
// the password dialog, with the reference server's demo data, for looking at:
//   users_screenshot OUTDIR
#include "ScreenshotSupport.h"
#include "ServerProcess.h"
#include "TestEnvironment.h"
#include "TestSession.h"
#include "User.AddEditDelete.h"
#include "UserLogs.Main.h"
#include "Users.ChangePassword.h"
#include "Users.Login.h"
#include "Users.Main.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uProgram.h"
#include "uVirtualList.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace vantorly;

namespace {

// A window that is not exposed in time only gives a message here; the caller carries on and still
// takes its picture.
void showLikeMaximised(QWidget* w) {
    w->resize(1400, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w)) std::fprintf(stderr, "the window was not exposed\n");
}

} // namespace

int main(int argc, char** argv) {
    testing::ScreenshotRun run(argc, argv, "users_screenshot",
                               testing::ScreenshotRun::Server | testing::ScreenshotRun::Settings |
                                   testing::ScreenshotRun::LightRows,
                               VANTORLY_SERVER_BIN_DEFAULT);
    if (run.status() != 0) return run.status();
    const QString out = run.out();
    // Two sessions at once, since the login log is grabbed once for each role; both must be signed
    // in before any window opens.
    auto admin = testing::SignedInSession(run.server().port(), "admin");
    auto thandi = testing::SignedInSession(run.server().port(), "thandi");
    if (!admin || !thandi) return 1;

    {
        TUsersMain w(*admin);
        showLikeMaximised(&w);
        w.act_ShowActiveOnly->trigger(); // every user, the inactive one in red
        // Row 2 is the third one, as rows count from 0. visualRect answers in the viewport's
        // coordinates, so the click has to go to the viewport and not to the list itself.
        QTest::mouseClick(w.vstUser->viewport(), Qt::LeftButton, Qt::NoModifier,
                          w.vstUser->visualRect(w.vstUser->model()->index(2, 0)).center());
        testing::SaveGrab(&w, out + "/users.png");

        // Arranged before the action is triggered, because the modal dialog keeps trigger() from
        // returning until it is closed. The function fills the fields for the picture; its cast is
        // unchecked, so the next modal window has to be the user dialog.
        testing::GrabNextModal(out + "/user-add.png", [](QWidget* d) {
            auto* dialog = static_cast<TUser_AddEditDelete*>(d);
            dialog->edt_UserName->setText("sipho");
            dialog->edt_Name->setText("Sipho");
            dialog->edt_Surname->setText("Nkosi");
            dialog->edt_Email->setText("sipho@workshop.example");
            // Puts the text into the edit field of the combo box without choosing an entry, so the
            // role need not be in its list.
            dialog->cb_Role->setEditText("Manager");
            dialog->mmo_Notes->setPlainText("Front desk, mornings");
            dialog->edt_Password->setText("Start-1!");
            dialog->edt_PasswordConfirm->setText("Start-1!");
        });
        w.act_Add->trigger();
        // Again set up first; no function is passed, so the dialog is shown with the values it
        // opened with.
        testing::GrabNextModal(out + "/user-edit.png");
        w.act_Edit->trigger();
    }
    {
        TUserLogsMain w(*admin);
        showLikeMaximised(&w);
        auto rowCentre = [&](int row) {
            return w.vstUserLogs->visualRect(w.vstUserLogs->model()->index(row, 0)).center();
        };
        // The plain click selects row 1 alone, and the one with Ctrl adds row 3 to it. Row 2
        // between them stays unselected, so the picture shows two separate entries.
        QTest::mouseClick(w.vstUserLogs->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(1));
        QTest::mouseClick(w.vstUserLogs->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(3));
        testing::SaveGrab(&w, out + "/userlogs-admin.png");
    }
    {
        // The same window over the other session, so that what differs from the picture before
        // comes from the signed-in user.
        TUserLogsMain w(*thandi);
        showLikeMaximised(&w);
        testing::SaveGrab(&w, out + "/userlogs-user.png");
    }
    // Execute below is modal too, so the grab must be waiting before it is called.
    testing::GrabNextModal(out + "/change-password.png", [](QWidget* d) {
        auto* dialog = static_cast<TUsers_ChangePassword*>(d);
        dialog->edt_PassCurrent->setText("current");
        dialog->edt_PassNew->setText("secret");
    });
    TUsers_ChangePassword::Execute(nullptr, *thandi);

    // The windows above lived in their own blocks and are gone by now; they were given references
    // to these sessions, so the sessions have to outlast them.
    admin->Disconnect();
    thandi->Disconnect();
    return 0;
}
