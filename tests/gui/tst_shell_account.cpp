// The main window when the server ends the logged-in user's account itself
// (here: the administrator deactivates or deletes their own record in the
// users window), against the reference server: no password can renew that
// session, so the client says why once, closes its dialogs and the window,
// and program start shows the login again, where another user gets in.
#include "GuiTest.h"
#include "Main.Form.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "tst_views_fakes.h"

#include "Session.h"
#include "User.AddEditDelete.h"
#include "Users.Login.h"
#include "Users.Main.h"
#include "uConfig.h"
#include "uPasswords.h"
#include "uProgram.h"
#include "uVirtualList.h"

#include <QAction>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <memory>

using namespace vantorly;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::SignedInSession;
using vantorly::testing::SignIn;
using vantorly::testing::whenModal;

namespace {

int rowOf(TVirtualList* list, const QString& userName) {
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->index(row, 1).data().toString() == userName) return row;
    return -1;
}

QPoint rowCentre(TVirtualList* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

} // namespace

class tst_shell_account : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<services::Session> admin_;

    // A second administrator (the last active one could not go), logged in
    // as the program's own session.
    TOrmUser makeAdministrator(const std::string& name) {
        TOrmUser u;
        u.UserName = name;
        u.Name = "Second";
        u.Surname = "Admin";
        u.Role = "Administrator";
        u.IsActive = true;
        u.UserPass = PasswordDigest(ServerProcess::AdminPassword).toStdString();
        u.ID = admin_->UserService->CreateUser(u);
        return u;
    }

private slots:
    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        admin_ = SignedInSession(server_->port());
        QVERIFY(admin_);
        services::TheSession().setEndpoint(services::Endpoint{"127.0.0.1", server_->port()});
    }
    void cleanupTestCase() {
        services::TheSession().Disconnect();
        if (admin_) admin_->Disconnect();
        SetConfig(nullptr);
    }

    void endingTheOwnAccountReturnsToTheLogin_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("deactivate") << "deactivate" << "Your account was deactivated";
        QTest::newRow("delete") << "delete" << "Your account was deleted";
    }
    void endingTheOwnAccountReturnsToTheLogin() {
        QFETCH(QString, change);
        QFETCH(QString, message);
        const TOrmUser me = makeAdministrator("second-" + change.toStdString());
        QVERIFY(me.ID > 0);
        auto& session = services::TheSession();
        QVERIFY(SignIn(session, me.UserName));
        // The window owns the settings from here and frees them as it closes.
        SetConfig(vantorly::testing::UseSettingsIn(vantorly::testing::guiEnvironment()->scratch() + "/settings")
                      .release());
        auto form = std::make_unique<TMainForm>([](TTabView, QWidget*) -> TViewForm* { return nullptr; });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        MessageRecorder messages(true); // Yes to the delete question
        bool usersWindowClosed = false, loginShown = false;
        // A renewal login would be the old loop; watched for a while, then
        // given up before the real login below comes.
        constexpr int WatchMs = 2000;
        QElapsedTimer watching;
        watching.start();
        whenModal<TUsers_Login>([&](TUsers_Login*) { loginShown = true; }, WatchMs);
        whenModal<TUsersMain>([&](TUsersMain* w) {
            const int row = rowOf(w->vstUser, QString::fromStdString(me.UserName));
            if (row < 0) return;
            if (change == "delete") {
                QTest::mouseClick(w->vstUser->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  rowCentre(w->vstUser, row));
                w->act_Delete->trigger();
            } else {
                whenModal<TUser_AddEditDelete>([](TUser_AddEditDelete* d) {
                    d->cbx_IsActive->setChecked(false);
                    QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
                });
                fakes::DoubleClick(w->vstUser->viewport(), rowCentre(w->vstUser, row));
            }
            // The window the change was made in closes by itself.
            QPointer<TUsersMain> window(w);
            usersWindowClosed = QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 3000);
        });
        form->findChild<QAction*>(QStringLiteral("act_OpenUsers"))->trigger();
        QVERIFY(usersWindowClosed);
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(form->LoginAgain());
        QVERIFY(!loginShown); // no password is asked for: none could renew the session
        QCOMPARE(messages.texts.filter(QStringLiteral("Your ")), QStringList{message});
        QVERIFY(!messages.texts.join('|').contains("expired"));
        QVERIFY(!session.isConnected());

        // Program start's login again, where another user gets in.
        QTest::qWait(int(std::max<qint64>(0, WatchMs + 100 - watching.elapsed())));
        bool nameBoxEditable = false;
        whenModal<TUsers_Login>([&](TUsers_Login* d) {
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("edt_UserName"));
            nameBoxEditable = !name->isReadOnly();
            name->setText(QStringLiteral("admin"));
            d->findChild<QLineEdit*>(QStringLiteral("edt_Password"))
                ->setText(QString::fromLatin1(ServerProcess::AdminPassword));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btn_Ok")), Qt::LeftButton);
        });
        std::unique_ptr<TMainForm> next = LogInAgain();
        QVERIFY(next);
        QVERIFY(nameBoxEditable);
        QVERIFY(session.CurrentUser);
        QCOMPARE(session.CurrentUser->UserName, std::string("admin"));
        next->close(); // disconnects and frees the settings
        form.reset();

        TOrmUserObjArray all;
        QVERIFY(admin_->UserService->ListUsers(false, all));
        const auto stored = std::find_if(all.begin(), all.end(), [&](const TOrmUser& u) { return u.ID == me.ID; });
        if (change == "delete")
            QVERIFY(stored == all.end());
        else
            QVERIFY(stored != all.end() && !stored->IsActive);
    }
};

VANTORLY_GUI_TEST_MAIN(tst_shell_account)
#include "tst_shell_account.moc"
