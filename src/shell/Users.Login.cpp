#include "Users.Login.h"

#include "Session.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uResources.h"
#include "uUpdate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace vantorly {

namespace {
// The password box shows "*" for every character, whatever the style's own mask.
class TStarMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // QLineEdit asks its style for this hint in Password echo mode. The other hints go on to
        // the proxied style, so the box otherwise looks like the rest of the program.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};
} // namespace

TUsers_Login::TUsers_Login(QWidget* parent, bool renewal, bool checkUpdate)
    : QDialog(parent), renewal_(renewal), version_(TfrmVersionInfo::GetVersion()) {
    setObjectName(QStringLiteral("Users_Login"));
    setWindowTitle(QStringLiteral("Vantorly Login v") + TfrmVersionInfo::VersionString(version_, false));
    setFixedSize(392, 167);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(128, 128);
    Image1->setPixmap(Resources().il_MultiSize.pixmap(ImageIndex::Password, 128));

    lbl_UserName = new QLabel(QStringLiteral("User Name"), this);
    lbl_UserName->setObjectName(QStringLiteral("lbl_UserName"));
    edt_UserName = new QLineEdit(this);
    edt_UserName->setObjectName(QStringLiteral("edt_UserName"));
    lbl_UserName->setBuddy(edt_UserName);

    lbl_Password = new QLabel(QStringLiteral("Password"), this);
    lbl_Password->setObjectName(QStringLiteral("lbl_Password"));
    edt_Password = new QLineEdit(this);
    edt_Password->setObjectName(QStringLiteral("edt_Password"));
    edt_Password->setEchoMode(QLineEdit::Password);
    auto* mask = new TStarMaskStyle;
    mask->setParent(this);
    edt_Password->setStyle(mask);
    lbl_Password->setBuddy(edt_Password);

    btn_Ok = new QPushButton(QStringLiteral("Ok"), this);
    btn_Ok->setObjectName(QStringLiteral("btn_Ok"));
    btn_Ok->setIcon(Resources().il_MultiSize.icon(ImageIndex::Ok));
    btn_Ok->setIconSize(QSize(24, 24));
    btn_Ok->setDefault(true);
    btn_Ok->setAutoDefault(true);

    btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    btn_Cancel->setIcon(Resources().il_MultiSize.icon(ImageIndex::Cancel));
    btn_Cancel->setIconSize(QSize(24, 24));
    btn_Cancel->setAutoDefault(false);

    connect(btn_Ok, &QPushButton::clicked, this, [this] { Guarded([this] { btn_OkClick(); }); });
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { btn_CancelClick(); });

    auto* fields = new QVBoxLayout;
    fields->setSpacing(2);
    fields->addWidget(lbl_UserName);
    fields->addWidget(edt_UserName);
    fields->addSpacing(4);
    fields->addWidget(lbl_Password);
    fields->addWidget(edt_Password);
    fields->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Ok);
    buttons->addWidget(btn_Cancel);
    fields->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(14);
    layout->addWidget(Image1, 0, Qt::AlignTop);
    layout->addLayout(fields, 1);

    // The online update runs when the dialog is created, before it shows;
    // it sets UpdateStarted when it started an installer.
    if (!renewal_ && checkUpdate) RunUpdate();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

int TUsers_Login::Execute(bool checkUpdate) {
    TUsers_Login dialog(nullptr, false, checkUpdate);
    if (TConfig* config = Config()) dialog.edt_UserName->setText(QString::fromStdString(config->LastUser));
    return dialog.exec();
}

// Without a live connection and a loaded user it answers mrCancel and shows nothing. renewOkClick
// relies on this check, since it dereferences CurrentUser without testing it.
int TUsers_Login::Renew(QWidget* parent) {
    auto& session = services::TheSession();
    if (!session.isConnected() || !session.CurrentUser) return mrCancel;
    TUsers_Login dialog(parent, true);
    dialog.edt_UserName->setText(QString::fromStdString(session.CurrentUser->UserName));
    dialog.edt_UserName->setReadOnly(true);
    return dialog.exec();
}

void TUsers_Login::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // With a remembered name the cursor waits in the password box.
    if (!edt_UserName->text().isEmpty())
        edt_Password->setFocus();
    else
        edt_UserName->setFocus();
}

void TUsers_Login::reject() { btn_CancelClick(); }

// Must end through done(): reject() is overridden to call this method, so calling it here would
// recurse without end.
void TUsers_Login::btn_CancelClick() { done(mrCancel); }

void TUsers_Login::renewOkClick() {
    const std::string digest = PasswordDigest(edt_Password->text()).toStdString();
    auto& session = services::TheSession();
    const std::string userName = session.CurrentUser->UserName;
    bool renewed = false;
    {
        TWaitCursor wait;
        renewed = session.Authenticate(userName, digest);
        // The record as the server holds it now (a changed role counts).
        TOrmUser fresh;
        // GetUser fills a local record, so a failed call leaves the loaded user as it was. The
        // renewal still succeeds then, because Authenticate alone decides it.
        if (renewed && session.UserService->GetUser(userName, digest, fresh)) *session.CurrentUser = fresh;
    }
    if (!renewed) {
        ShowMessage(QStringLiteral("Invalid Username or Password"), this);
        edt_Password->clear();
        edt_Password->setFocus();
        return;
    }
    const TOrmUser& user = *session.CurrentUser;
    TOrmUserLogs entry;
    entry.UserName = user.UserName;
    entry.Name = user.Name;
    entry.Surname = user.Surname;
    entry.ClientVer = TfrmVersionInfo::VersionString(version_, true).toStdString();
    {
        TWaitCursor wait;
        // The session is open whatever the log answers.
        session.UserLogsService->CreateEntry(entry);
    }
    done(mrOk);
}

void TUsers_Login::btn_OkClick() {
    if (renewal_) return renewOkClick();
    const std::string digest = PasswordDigest(edt_Password->text()).toStdString();
    const std::string userName = edt_UserName->text().toStdString();
    auto& session = services::TheSession();
    // An error while connecting (server down, contract refused) propagates to
    // the error handler; the dialog stays open for the next press.
    bool known = false;
    {
        TWaitCursor wait;
        // A plain false from Connect leaves the dialog open with the typed text in place.
        if (!session.Connect()) return;
        // The server session first; GetUser then runs within it.
        known = session.Authenticate(userName, digest) &&
                session.UserService->GetUser(userName, digest, *session.CurrentUser);
    }
    // Unlike in a renewal, a refusal closes the connection and the dialog; StartUp ends the
    // program start on any result but mrOk.
    if (!known) {
        ShowMessage(QStringLiteral("Invalid Username or Password"), this);
        session.Disconnect();
        done(mrAbort);
        return;
    }
    const TOrmUser& user = *session.CurrentUser;
    // The name as the server holds it, not as typed.
    if (TConfig* config = Config()) config->LastUser = user.UserName;
    TOrmUserLogs entry;
    entry.UserName = user.UserName;
    entry.Name = user.Name;
    entry.Surname = user.Surname;
    entry.ClientVer = TfrmVersionInfo::VersionString(version_, true).toStdString();
    TWaitCursor wait;
    // The log entry is part of the first login: an answer of 0 or less gives mrAbort although the
    // user was accepted. The connection is still open at that point, and StartUp closes it.
    done(session.UserLogsService->CreateEntry(entry) > 0 ? mrOk : mrAbort);
}

} // namespace vantorly
