#include "User.AddEditDelete.h"

#include "uMessages.h"
#include "uPasswords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

namespace vantorly {

namespace {
// The client area of the designed dialog, and the extra height of the two
// password rows of add mode.
constexpr QSize DialogSize(349, 418);
constexpr int PasswordRowsHeight = 60;
} // namespace

TUser_AddEditDelete::TUser_AddEditDelete(bool update, services::Session& session, QWidget* parent)
    : TRecordEditor(session, parent) {
    setObjectName(QStringLiteral("TUser_AddEditDelete"));
    buildForm(update);
    bindFields();
}

void TUser_AddEditDelete::buildForm(bool update) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto row = [&](QLabel*& label, const char* labelName, const QString& caption, QWidget* field) {
        label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setBuddy(field);
        form->addRow(label, field);
    };
    auto line = [this](QLineEdit*& e, const char* name) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };

    row(lbl_UserName, "lbl_UserName", QStringLiteral("User Name"), line(edt_UserName, "edt_UserName"));
    row(lbl_Name, "lbl_Name", QStringLiteral("Name"), line(edt_Name, "edt_Name"));
    row(lbl_Surname, "lbl_Surname", QStringLiteral("Surname"), line(edt_Surname, "edt_Surname"));
    row(lbl_Email, "lbl_Email", QStringLiteral("Email"), line(edt_Email, "edt_Email"));

    cb_Role = new QComboBox(this);
    cb_Role->setObjectName(QStringLiteral("cb_Role"));
    cb_Role->setEditable(true); // a role typed by hand is kept as typed
    cb_Role->setInsertPolicy(QComboBox::NoInsert);
    cb_Role->addItems(Roles);
    row(lbl_Role, "lbl_Role", QStringLiteral("Role"), cb_Role);

    if (!update) {
        row(lbl_Password, "lbl_Password", QStringLiteral("Password"), line(edt_Password, "edt_Password"));
        row(lbl_PasswordConfirm, "lbl_PasswordConfirm", QStringLiteral("Confirm Password"),
            line(edt_PasswordConfirm, "edt_PasswordConfirm"));
        SetStarMask(edt_Password, this);
        SetStarMask(edt_PasswordConfirm, this);
    }

    mmo_Notes = new QPlainTextEdit(this);
    mmo_Notes->setObjectName(QStringLiteral("mmo_Notes"));
    mmo_Notes->setTabChangesFocus(true);
    row(lbl_Notes, "lbl_Notes", QStringLiteral("Notes"), mmo_Notes);

    cbx_IsActive = new QCheckBox(QStringLiteral("Active"), this);
    cbx_IsActive->setObjectName(QStringLiteral("cbx_IsActive"));
    cbx_IsActive->setLayoutDirection(Qt::RightToLeft); // the caption left of the box
    form->addRow(QString(), cbx_IsActive);

    SetMode(update ? UpdateMode : AddMode);
    btn_Ok->setIconSize(QSize(24, 24));
    btn_Cancel->setIconSize(QSize(24, 24));
    setWindowTitle(update ? QStringLiteral("Edit User") : QStringLiteral("New User"));
    BuildFrame(form, update ? DialogSize : DialogSize + QSize(0, PasswordRowsHeight));
}

void TUser_AddEditDelete::bindFields() {
    using R = TOrmUser;
    bindings_.Text(edt_UserName, &R::UserName);
    bindings_.Text(edt_Name, &R::Name);
    bindings_.Text(edt_Surname, &R::Surname);
    bindings_.Text(edt_Email, &R::Email);
    // A listed role is shown as that item; any other text as typed.
    bindings_.Bind(
        [this](const R& r) {
            const QString role = QString::fromStdString(r.Role);
            const int index = cb_Role->findText(role, Qt::MatchExactly | Qt::MatchCaseSensitive);
            cb_Role->setCurrentIndex(index);
            if (index < 0) cb_Role->setEditText(role);
        },
        [this](R& r) { r.Role = cb_Role->currentText().toStdString(); });
    bindings_.Text(mmo_Notes, &R::Notes);
    bindings_.Check(cbx_IsActive, &R::IsActive);
}

void TUser_AddEditDelete::showEvent(QShowEvent* event) {
    TRecordEditor::showEvent(event);
    edt_UserName->setFocus();
}

void TUser_AddEditDelete::btn_OKClick() {
    if (edt_UserName->text().isEmpty()) {
        ShowMessage(QStringLiteral("A user name is required"), this);
        edt_UserName->setFocus();
        return;
    }
    TOrmUser user = ReadRecord();
    const std::string me = CurrentUserName(session_);
    user.EditedBy = me;
    if (IsUpdate()) {
        // The stored password stays as it is: an update never carries one.
        user.UserPass.clear();
        if (CallService([&] { return Need(session_.UserService).UpdateUser(user); },
                        QStringLiteral("Error updating record"), this))
            Accept(user);
        return;
    }
    if (edt_Password->text() != edt_PasswordConfirm->text()) {
        ShowMessage(QStringLiteral("Passwords do not match"), this);
        edt_PasswordConfirm->setFocus();
        edt_PasswordConfirm->selectAll();
        return;
    }
    // The server refuses the empty password too; said here before the call.
    if (edt_Password->text().isEmpty()) {
        ShowMessage(QStringLiteral("A password is required"), this);
        edt_Password->setFocus();
        return;
    }
    // Only the digest leaves the dialog, as at the login.
    user.UserPass = PasswordDigest(edt_Password->text()).toStdString();
    user.CreatedBy = me;
    std::int64_t id = 0;
    const bool created = CallService([&] { return id = Need(session_.UserService).CreateUser(user); },
                                     QStringLiteral("Error adding record"), this);
    user.UserPass.clear();
    if (created) {
        user.ID = id;
        Accept(user);
    }
}

// ---- class-level entries ---------------------------------------------------------

int TUser_AddEditDelete::Add(QWidget* parent, services::Session& session) {
    TUser_AddEditDelete dialog(false, session, parent);
    TOrmUser user;
    user.Role = "User";
    user.IsActive = true;
    dialog.ShowRecord(user);
    return dialog.exec();
}

int TUser_AddEditDelete::Edit(TOrmUser& user, QWidget* parent, services::Session& session) {
    TUser_AddEditDelete dialog(true, session, parent);
    dialog.setWindowTitle(QStringLiteral("Edit User (%1)").arg(user.ID));
    return dialog.ExecEdit(user);
}

int TUser_AddEditDelete::Delete(const TOrmUser& user, QWidget* parent, services::Session& session) {
    return ConfirmAndCall(
        QStringLiteral("Delete User"),
        QStringLiteral("Delete User - %1 %2")
            .arg(QString::fromStdString(user.Name), QString::fromStdString(user.Surname)),
        [&] { return Need(session.UserService).DeleteUser(user.ID); }, QStringLiteral("Error Deleting User"),
        parent);
}

} // namespace vantorly
