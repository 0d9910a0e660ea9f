// Program start and the login dialog against the reference server on a
// loopback port: good and refused logins, Cancel, the server down and back,
// the remembered user name, the Users item by role, the login log entry.
#include "GuiTest.h"
#include "Main.Form.h"
#include "ServerProcess.h"
#include "Session.h"
#include "Users.Login.h"
#include "uConfig.h"
#include "uModalResult.h"
#include "uProgram.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace vantorly;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;

namespace {

const QString AdminPassword = QString::fromLatin1(ServerProcess::AdminPassword);

// findChild gives null for an unknown object name, and the callers use the result unchecked.
// Renaming a control of the dialog therefore means changing the names used here as well.
QLineEdit* edit(QWidget* d, const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name)); }
QPushButton* button(QWidget* d, const char* name) { return d->findChild<QPushButton*>(QLatin1String(name)); }

// What the dialog showed before the test answered it.
struct Seen {
    // Filled while the dialog is open and read after it has closed, when the controls can no
    // longer be asked.
    QString caption, userName;
    QString focus;
};

// Answers the login dialog: types the name (unless null) and the password,
// then presses Ok, or does `more` instead.
void answerLogin(Seen& seen, const QString& user, const QString& password,
                 const std::function<void(TUsers_Login*)>& more = {}) {
    // This only arranges the answer and returns before the dialog opens. The strings and `more`
    // are therefore copied, while seen is held by reference and must live until the dialog has
    // closed.
    vantorly::testing::whenModal<TUsers_Login>([&seen, user, password, more](TUsers_Login* d) {
        seen.caption = d->windowTitle();
        seen.userName = edit(d, "edt_UserName")->text();
        // Asks the dialog for its own focus child and not the application, so the answer does not
        // depend on the dialog being the active window. The values are taken before anything is
        // typed, since typing would hide what was remembered.
        QWidget* f = d->focusWidget();
        seen.focus = f ? f->objectName() : QString();
        // Null means "leave the box alone", which rememberedUserAndFocus uses. An empty but
        // non-null string would clear the name.
        if (!user.isNull()) edit(d, "edt_UserName")->setText(user);
        edit(d, "edt_Password")->setText(password);
        if (more)
            more(d);
        else
            QTest::mouseClick(button(d, "btn_Ok"), Qt::LeftButton);
    });
}

// The folders are made first because Save returns false when its folder is missing. Tests call
// this before StartUp so that the name remembered from an earlier test does not leak into theirs.
void writeSettings(const QString& lastUser) {
    CreateProgramFolders();
    TConfig c(SettingsFolder(), QStringLiteral("Config.json"));
    c.LastUser = lastUser.toStdString();
    QVERIFY(c.Save());
}

// Reads the file afresh instead of asking Config(), so it shows what reached the disk and still
// works once the window has closed and the program's settings are gone.
TConfig savedSettings() {
    TConfig c(SettingsFolder(), QStringLiteral("Config.json"));
    c.Load();
    return c;
}

} // namespace

class tst_shell_login : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void passwordDigest_data();
    void passwordDigest();
    void dialogResults_data();
    void dialogResults();
    void goodLoginOpensMainWindow();
    void wrongPasswordEndsWithoutMainWindow();
    void cancelShowsOnlyLoginCancelled_data();
    void cancelShowsOnlyLoginCancelled();
    // Qt Test runs the slots in the order declared. The tests that read the login log through
    // admin_ come before this one, which stops the server that admin_ is connected to.
    void serverDownThenBack();
    void rememberedUserAndFocus_data();
    void rememberedUserAndFocus();
    void usersItemByRole_data();
    void usersItemByRole();

private:
    // Members are destroyed in reverse order, so the session declared below goes before the server
    // it talks to.
    std::unique_ptr<ServerProcess> server_;
    // Login-log entries and users seen through an administrator's own session.
    std::unique_ptr<services::Session> admin_;
    std::int64_t lastLogId();
};

void tst_shell_login::initTestCase() {
    server_ = std::make_unique<ServerProcess>(vantorly::testing::guiEnvironment()->scratch() + "/server");
    QVERIFY2(server_->start(), qPrintable(server_->error()));
    const services::Endpoint endpoint{"127.0.0.1", server_->port()};
    // The port is known only once the server runs, so the program's session gets its endpoint
    // here. StartUp and the dialog then use it in each test.
    services::TheSession().setEndpoint(endpoint);

    // A session apart from the program's own: cleanup disconnects TheSession after each test, and
    // refused logins end it, while this one stays logged in for the whole run.
    admin_ = std::make_unique<services::Session>(endpoint);
    QVERIFY(admin_->Connect());
    QVERIFY(admin_->Authenticate("admin", PasswordDigest(AdminPassword).toStdString()));
    QVERIFY(admin_->UserService->GetUser("admin", PasswordDigest(AdminPassword).toStdString(),
                                         *admin_->CurrentUser));
    // Users of our own, with passwords we know: a non-ASCII one, a Reader
    // (the server refuses an empty password), and an administrator role
    // written in lower case.
    struct NewUser {
        const char* name;
        QString password;
        const char* role;
    };
    const NewUser users[] = {{"mara", QStringLiteral("Gr\u00fc\u00dfe"), "User"},
                             {"rita", QStringLiteral("r"), "Reader"},
                             {"lowadm", QStringLiteral("x"), "administrator"}};
    for (const NewUser& u : users) {
        TOrmUser r;
        r.UserName = u.name;
        r.Name = std::string(u.name) + "-name";
        r.Surname = "Tester";
        r.Email = std::string(u.name) + "@example.test";
        r.Role = u.role;
        // The server is given the digest and not the password, made by the same function as for
        // the administrator's login above.
        r.UserPass = PasswordDigest(u.password).toStdString();
        r.IsActive = true;
        r.CreatedBy = r.EditedBy = "admin";
        // CreateUser gives the new record's ID, so anything not above zero counts as a failure,
        // and the user's name is printed with it.
        QVERIFY2(admin_->UserService->CreateUser(r) > 0, u.name);
    }
}

// Runs after each test and each data row, also when a check failed halfway. It therefore covers
// what a test may leave behind: an open session, settings no window has freed, or a stopped
// server.
void tst_shell_login::cleanup() {
    services::TheSession().Disconnect();
    if (TConfig* c = Config()) {
        // The global pointer is cleared before the object is deleted, so Config() never hands out
        // freed settings.
        SetConfig(nullptr);
        delete c;
    }
    // server_ is null only when the set-up failed before it was made.
    if (server_ && !server_->running()) QVERIFY2(server_->restart(), qPrintable(server_->error()));
}

// Takes the highest ID instead of the first or last entry, so the order of the list does not
// matter. An empty log gives 0 and a failed request gives -1.
std::int64_t tst_shell_login::lastLogId() {
    TOrmUserLogsObjArray logs;
    if (!admin_->UserLogsService->ListUserLogs(1000, logs)) return -1;
    std::int64_t id = 0;
    for (const TOrmUserLogs& l : logs)
        id = std::max(id, l.ID);
    return id;
}

void tst_shell_login::passwordDigest_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty is digested too") << ""
                                           << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("ascii") << "admin"
                           << "21232f297a57a5a743894a0e4a801fc3";
    // Of the UTF-8 bytes, not Latin-1 (that would be 2c987648c54e9054bf8c8c916b17d5c0).
    QTest::newRow("non-ascii") << QStringLiteral("Gr\u00fc\u00dfe") << "49c5f675b49037b6044b803ac9d1a6d7";
}

void tst_shell_login::passwordDigest() {
    QFETCH(QString, password);
    // QTEST fetches the expected value from the named column itself, which is why digest has no
    // QFETCH.
    QTEST(PasswordDigest(password), "digest");
}

void tst_shell_login::dialogResults_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("connected");
    QTest::newRow("good") << AdminPassword << false << int(mrOk) << true;
    QTest::newRow("refused") << "wrong" << false << int(mrAbort) << false;
    // The right password is typed here too, so the Cancel button alone decides the result.
    QTest::newRow("cancelled") << AdminPassword << true << int(mrCancel) << false;
}

// The dialog on its own, without program start's clean-up behind it.
void tst_shell_login::dialogResults() {
    QFETCH(QString, password);
    QFETCH(bool, cancel);
    QFETCH(int, result);
    QFETCH(bool, connected);
    MessageRecorder boxes;
    Seen seen;
    // The button depends on the row, so it is pressed through `more`, which replaces the default
    // press of Ok.
    answerLogin(seen, QStringLiteral("admin"), password, [cancel](TUsers_Login* d) {
        QTest::mouseClick(button(d, cancel ? "btn_Cancel" : "btn_Ok"), Qt::LeftButton);
    });
    QCOMPARE(TUsers_Login::Execute(), result);
    auto& s = services::TheSession();
    QCOMPARE(s.isConnected(), connected);
    // One flag covers three checks: the user and the log service must exist just when the session
    // is connected. The pointers are turned into bool because QCOMPARE needs both sides to have
    // the same type.
    QCOMPARE(bool(s.CurrentUser), connected);
    QCOMPARE(bool(s.UserLogsService), connected);
}

void tst_shell_login::goodLoginOpensMainWindow() {
    writeSettings(QString());
    // Taken before the login, so each entry with a higher ID was added since. Entries left by
    // earlier tests don't count.
    const std::int64_t before = lastLogId();
    MessageRecorder boxes;
    Seen seen;
    // Must come before StartUp, which does not return until the dialog has been answered.
    answerLogin(seen, QStringLiteral("admin"), AdminPassword);
    std::unique_ptr<TMainForm> form = StartUp();
    QVERIFY(form);
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(seen.caption, QStringLiteral("Vantorly Login v1.1.94"));

    auto& s = services::TheSession();
    QVERIFY(s.CurrentUser);
    QCOMPARE(s.CurrentUser->UserName, std::string("admin"));
    QCOMPARE(s.CurrentUser->Role, std::string("Administrator"));
    QCOMPARE(Config()->LastUser, std::string("admin"));

    // One login-log entry, filled from the user as the server holds it.
    TOrmUserLogsObjArray logs;
    QVERIFY(admin_->UserLogsService->ListUserLogs(1000, logs));
    const TOrmUserLogs* entry = nullptr;
    int newer = 0;
    for (const TOrmUserLogs& l : logs)
        if (l.ID > before) {
            ++newer;
            entry = &l;
        }
    // This check also guards the lines below: with no new entry it returns from the test while
    // entry is still null.
    QCOMPARE(newer, 1);
    QCOMPARE(entry->UserName, std::string("admin"));
    QCOMPARE(entry->Name, s.CurrentUser->Name);
    QCOMPARE(entry->Surname, s.CurrentUser->Surname);
    QCOMPARE(entry->ClientVer, std::string("1.1.94.0"));

    form->show();
    QCOMPARE(form->windowTitle(), QStringLiteral("Vantorly v1.1.94 (Logged in as admin)"));
    QVERIFY(form->findChild<QAction*>("act_OpenUsers")->isVisible());
    // Closing the window is what ends the session and saves the settings, so both are checked only
    // after it.
    form->close();
    QVERIFY(!s.isConnected());
    QCOMPARE(savedSettings().LastUser, std::string("admin"));
}

void tst_shell_login::wrongPasswordEndsWithoutMainWindow() {
    // The remembered name differs from the one typed below. If the refused login saved the
    // settings, the file would hold admin instead of someone.
    writeSettings(QStringLiteral("someone"));
    const std::int64_t before = lastLogId();
    MessageRecorder boxes;
    Seen seen;
    answerLogin(seen, QStringLiteral("admin"), QStringLiteral("wrong"));
    std::unique_ptr<TMainForm> form = StartUp();
    QVERIFY(!form);
    // Two boxes in this order: first the reason for the refusal, then the one program start shows
    // whenever it ends without a login.
    QCOMPARE(boxes.texts, QStringList({"Invalid Username or Password", "Login Cancelled"}));
    QCOMPARE(boxes.kinds, QStringList({"message", "message"}));
    QVERIFY(!services::TheSession().isConnected());
    QVERIFY(!services::TheSession().CurrentUser);
    QVERIFY(!services::TheSession().UserService);
    // Program start loaded the settings before the login, and with no main window to free them it
    // has to drop them itself.
    QCOMPARE(Config(), nullptr);
    QCOMPARE(lastLogId(), before);
    // Settings are only saved by the main window.
    QCOMPARE(savedSettings().LastUser, std::string("someone"));
}

void tst_shell_login::cancelShowsOnlyLoginCancelled_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Escape key") << true;
}

void tst_shell_login::cancelShowsOnlyLoginCancelled() {
    QFETCH(bool, escape);
    writeSettings(QString());
    MessageRecorder boxes;
    vantorly::testing::whenModal<TUsers_Login>([escape](TUsers_Login* d) {
        edit(d, "edt_UserName")->setText(QStringLiteral("admin"));
        if (escape)
            QTest::keyClick(d, Qt::Key_Escape);
        else
            QTest::mouseClick(button(d, "btn_Cancel"), Qt::LeftButton);
    });
    std::unique_ptr<TMainForm> form = StartUp();
    QVERIFY(!form);
    // A single box: giving up must not be reported as a wrong name or password, although a name
    // had been typed.
    QCOMPARE(boxes.texts, QStringList({"Login Cancelled"}));
    // Nothing was sent: not even a connection was made.
    QVERIFY(!services::TheSession().ServerConnection);
}

void tst_shell_login::serverDownThenBack() {
    writeSettings(QString());
    // Stopped before StartUp, so the first press of Ok already fails. The session keeps its
    // endpoint, so the restarted server must answer on the same port for the last press to
    // succeed.
    server_->stop();
    MessageRecorder boxes;
    Seen seen;
    bool openAfterFirst = false, openAfterSecond = false;
    QStringList errorsWhileDown;
    answerLogin(seen, QStringLiteral("admin"), AdminPassword, [&](TUsers_Login* d) {
        QPushButton* ok = button(d, "btn_Ok");
        QTest::mouseClick(ok, Qt::LeftButton);
        openAfterFirst = d->isVisible();
        QTest::mouseClick(ok, Qt::LeftButton);
        openAfterSecond = d->isVisible();
        // Copied before the restart, so it holds just the boxes of the first two presses, whatever
        // the third one shows.
        errorsWhileDown = boxes.kinds;
        if (!server_->restart()) {
            // Closes the dialog so that StartUp can return. Otherwise a server that fails to
            // restart would leave the test waiting, and the check after StartUp could not report
            // it.
            d->reject();
            return;
        }
        // Nothing is typed again: the name and the password must have survived both failed
        // attempts.
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    std::unique_ptr<TMainForm> form = StartUp();
    QVERIFY2(server_->running(), qPrintable(server_->error()));
    // Each press while the server is down shows the error and keeps the dialog.
    QCOMPARE(errorsWhileDown, QStringList({"error", "error"}));
    const QString unreachable = QStringLiteral("Server not reachable at 127.0.0.1:%1").arg(server_->port());
    QCOMPARE(boxes.texts, QStringList({unreachable, unreachable}));
    QVERIFY(openAfterFirst && openAfterSecond);
    QVERIFY(form);
    QCOMPARE(boxes.kinds.size(), 2);
    QCOMPARE(services::TheSession().CurrentUser->UserName, std::string("admin"));
    form->close();
}

void tst_shell_login::rememberedUserAndFocus_data() {
    QTest::addColumn<QString>("lastUser");
    QTest::addColumn<QString>("focus");
    QTest::newRow("remembered") << "admin"
                                << "edt_Password";
    QTest::newRow("first start") << ""
                                 << "edt_UserName";
}

void tst_shell_login::rememberedUserAndFocus() {
    QFETCH(QString, lastUser);
    QFETCH(QString, focus);
    writeSettings(lastUser);
    MessageRecorder boxes;
    Seen seen;
    // The null name leaves the box as the dialog filled it, and rejecting ends the run without a
    // login. What matters has been recorded in seen by then.
    answerLogin(seen, QString(), QString(), [](TUsers_Login* d) { d->reject(); });
    QVERIFY(!StartUp());
    QCOMPARE(seen.userName, lastUser);
    QCOMPARE(seen.focus, focus);
}

void tst_shell_login::usersItemByRole_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("usersVisible");
    QTest::newRow("Administrator") << "admin" << AdminPassword << true;
    QTest::newRow("User, non-ASCII password") << "mara" << QStringLiteral("Gr\u00fc\u00dfe") << false;
    QTest::newRow("Reader") << "rita"
                            << "r" << false;
    // The role is compared exactly: "administrator" gets in like any other user but does not see
    // the Users item.
    QTest::newRow("administrator in lower case") << "lowadm"
                                                 << "x" << false;
}

void tst_shell_login::usersItemByRole() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, usersVisible);
    writeSettings(QString());
    MessageRecorder boxes;
    Seen seen;
    answerLogin(seen, user, password);
    std::unique_ptr<TMainForm> form = StartUp();
    // When the login fails, the boxes shown are printed as the reason. The check also protects the
    // use of form below.
    QVERIFY2(form, qPrintable(boxes.texts.join(" | ")));
    form->show();
    QCOMPARE(form->windowTitle(), QStringLiteral("Vantorly v1.1.94 (Logged in as %1)").arg(user));
    QCOMPARE(form->findChild<QAction*>("act_OpenUsers")->isVisible(), usersVisible);
    form->close();
    // Read from disk after closing: writeSettings stored an empty name, so the user's name can
    // only come from this login.
    QCOMPARE(savedSettings().LastUser, user.toStdString());
}

VANTORLY_GUI_TEST_MAIN(tst_shell_login)
#include "tst_shell_login.moc"
