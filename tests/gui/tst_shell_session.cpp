// The server session seen from the client, against the reference server: a
// call the user's role does not allow shows one message and changes nothing;
// a session that ended asks the same user for the password again, on the
// same connection, and the active tab reloads afterwards.
#include "Bin.AddEditDelete.h"
#include "GuiTest.h"
#include "Main.Form.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "Session.h"
#include "Users.Login.h"
#include "uConfig.h"
#include "uModalResult.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace vantorly;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::SignIn;
using vantorly::testing::whenModal;

namespace {

const std::string Password = ServerProcess::AdminPassword;

// A tab view that lists the jobs through the program's session.
class ServerView : public TViewForm {
public:
    explicit ServerView(QWidget* parent) : TViewForm(parent) {}
    void Reload() override {
        ++attempts;
        TOrmJobObjArray jobs;
        services::TheSession().JobService->ListJobs(false, jobs);
        sinceLastAnswer.start();
        ++loaded;
    }
    void SaveLayouts() override {}
    int attempts = 0, loaded = 0;
    // The session's last use is the server's time of the last call, which
    // is before its answer came back.
    QElapsedTimer sinceLastAnswer;
};

// The server's idle time (its --session-idle below).
constexpr int IdleMs = 1000;

// Waits until the server has ended the session: its idle time after the
// view's last answer, plus a few milliseconds for the clocks' rounding.
// Nothing else calls the server meanwhile.
void waitPastIdle(const ServerView& view) {
    const qint64 left = IdleMs + 5 - view.sinceLastAnswer.elapsed();
    if (left > 0) QTest::qWait(int(left));
}

} // namespace

class tst_shell_session : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerProcess> server_;
    QTemporaryDir settings_;
    std::unique_ptr<TConfig> config_;

private slots:
    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        server_->setExtraArguments({QStringLiteral("--session-idle"), QString::number(IdleMs / 1000)});
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        config_ = std::make_unique<TConfig>(settings_.path() + '/', QStringLiteral("Config.json"));
        SetConfig(config_.get());
    }
    void cleanupTestCase() {
        services::TheSession().Disconnect();
        SetConfig(nullptr);
    }

    // A Reader adding a bin while the client still takes the role for one
    // that writes (changed on the server since the login): the server
    // answers 403, the dialog shows the one message and stays open, and no
    // bin is stored.
    void refusedCallShowsTheMessageAndChangesNothing() {
        services::Session reader(services::Endpoint{"127.0.0.1", server_->port()});
        QVERIFY(SignIn(reader, "lerato"));
        reader.CurrentUser->Role = "User";
        MessageRecorder messages;
        bool stillOpen = false;
        whenModal<Tfrm_Bin_AddEditDelete>([&](Tfrm_Bin_AddEditDelete* d) {
            d->edt_Name->setText(QStringLiteral("Shelf Z"));
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            stillOpen = d->isVisible();
            d->btn_Cancel->click();
        });
        QCOMPARE(Tfrm_Bin_AddEditDelete::Add(nullptr, reader), int(mrCancel));
        QCOMPARE(messages.texts, QStringList{QStringLiteral("You are not allowed to do this")});
        QVERIFY(stillOpen);
        TOrmBinObjArray bins;
        QVERIFY(reader.BinService->ListBins(false, bins));
        for (const TOrmBin& b : bins)
            QVERIFY(b.Bin != "Shelf Z");
    }

    // The session ends after its idle time; the next refresh shows one
    // message, then the login dialog for the same user (name fixed); a wrong
    // password keeps it open; the right one renews the session and the tab
    // reloads once the dialog is gone.
    void endedSessionAsksForThePasswordAndReloads() {
        auto& session = services::TheSession();
        session.setEndpoint(services::Endpoint{"127.0.0.1", server_->port()});
        QVERIFY(SignIn(session, "thandi"));
        ServerView* view = nullptr;
        TMainForm form([&](TTabView v, QWidget* page) -> TViewForm* {
            if (v != TTabView::Jobs) return nullptr;
            view = new ServerView(page);
            return view;
        });
        QVERIFY(view);
        form.show(); // the first tab loads once the window is on screen
        QTRY_COMPARE(view->loaded, 1);
        waitPastIdle(*view);

        MessageRecorder messages;
        QString shownName;
        bool nameFixed = false, openAfterWrongPassword = false;
        whenModal<TUsers_Login>([&](TUsers_Login* d) {
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("edt_UserName"));
            auto* password = d->findChild<QLineEdit*>(QStringLiteral("edt_Password"));
            auto* ok = d->findChild<QPushButton*>(QStringLiteral("btn_Ok"));
            shownName = name->text();
            nameFixed = name->isReadOnly();
            password->setText(QStringLiteral("not the password"));
            QTest::mouseClick(ok, Qt::LeftButton);
            openAfterWrongPassword = d->isVisible();
            password->setText(QString::fromStdString(Password));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        form.findChild<QToolButton*>(QStringLiteral("sbtn_Refresh"))->click();
        QCOMPARE(shownName, QStringLiteral("thandi"));
        QVERIFY(nameFixed);
        QVERIFY(openAfterWrongPassword);
        QCOMPARE(
            messages.texts,
            (QStringList{
                QStringLiteral("Your session with the server has expired. Please enter your password again."),
                QStringLiteral("Invalid Username or Password")}));
        QCOMPARE(view->loaded, 1); // the refresh that met the expiry did nothing
        QTRY_COMPARE(view->loaded, 2);
        QCOMPARE(view->attempts, 3);
        QVERIFY(session.isConnected());
        QCOMPARE(session.CurrentUser->UserName, std::string("thandi"));

        // Cancel instead: nothing reloads, and the next call asks again.
        waitPastIdle(*view);
        messages.texts.clear();
        whenModal<TUsers_Login>([&](TUsers_Login* d) { d->findChild<QPushButton*>("btn_Cancel")->click(); });
        form.findChild<QToolButton*>(QStringLiteral("sbtn_Refresh"))->click();
        QCOMPARE(messages.texts.size(), 1);
        // A renewal starts one of the window's timers to reload; a Cancel none.
        for (const QTimer* t : form.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            QVERIFY(!t->isActive());
        QCOMPARE(view->loaded, 2);
        session.Disconnect();
    }
};

VANTORLY_GUI_TEST_MAIN(tst_shell_session)
#include "tst_shell_session.moc"
