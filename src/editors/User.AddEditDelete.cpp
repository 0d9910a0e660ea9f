/*
 * Adds, edits and deletes users. The constructor builds the form for one of two modes and then
 * binds the controls to the record's fields; Add and Edit fill the dialog through those bindings
 * and run it modally. BeforeSave settles the password, and the create, update and read overrides
 * pass the record to the user service. The two password boxes exist only in add mode, so code that
 * touches them must first rule out an update. Delete opens no dialog of this class and goes
 * through the shared confirmation helper.
 */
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
// Added to the height in add mode only: 418 + 60 gives a dialog of 349 by 478, while edit mode
// keeps 349 by 418.
constexpr int PasswordRowsHeight = 60;
} // namespace

TUser_AddEditDelete::TUser_AddEditDelete(bool update, services::Session& session, QWidget* parent)
    : TRecordEditor(session, parent) {
    setObjectName(QStringLiteral("TUser_AddEditDelete"));
    // The form comes first: bindFields passes on the control pointers that buildForm sets, and
    // they are null until then.
    buildForm(update);
    bindFields();
}

void TUser_AddEditDelete::buildForm(bool update) {
    UseDialogFont();
    QFormLayout* form = NewColumn();
    lbl_UserName = AddRow(form, QStringLiteral("User Name"), NewLine(edt_UserName, "edt_UserName"));
    lbl_Name = AddRow(form, QStringLiteral("Name"), NewLine(edt_Name, "edt_Name"));
    lbl_Surname = AddRow(form, QStringLiteral("Surname"), NewLine(edt_Surname, "edt_Surname"));
    lbl_Email = AddRow(form, QStringLiteral("Email"), NewLine(edt_Email, "edt_Email"));

    NewCombo(cb_Role, "cb_Role", true); // a role typed by hand is kept as typed
    cb_Role->addItems(Roles);
    lbl_Role = AddRow(form, QStringLiteral("Role"), cb_Role);

    // In update mode these rows are skipped and the label and box pointers keep their null
    // defaults.
    if (!update) {
        lbl_Password = AddRow(form, QStringLiteral("Password"), NewLine(edt_Password, "edt_Password"));
        lbl_PasswordConfirm = AddRow(form, QStringLiteral("Confirm Password"),
                                     NewLine(edt_PasswordConfirm, "edt_PasswordConfirm"));
        SetStarMask(edt_Password, this);
        SetStarMask(edt_PasswordConfirm, this);
    }

    lbl_Notes = AddRow(form, QStringLiteral("Notes"), NewMemo(mmo_Notes, "mmo_Notes"));

    form->addRow(QString(), NewActiveBox(cbx_IsActive));

    SetMode(update ? UpdateMode : AddMode);
    btn_Ok->setIconSize(QSize(24, 24));
    btn_Cancel->setIconSize(QSize(24, 24));
    setWindowTitle(update ? QStringLiteral("Edit User") : QStringLiteral("New User"));
    BuildFrame(form, update ? DialogSize : DialogSize + QSize(0, PasswordRowsHeight));
    RequireText(edt_UserName, QStringLiteral("A user name is required"));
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
            // The match is exact and case-sensitive: "User" selects the listed item, while "user"
            // gives index -1. Setting index -1 empties the edit text of an editable box, so
            // setEditText has to come after it or the unlisted role would be lost, and the next
            // save would store an empty one.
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

// Puts the password part of the record in order, which no binding covers. A false return follows a
// message and leaves the focus on the box to correct.
bool TUser_AddEditDelete::BeforeSave(TOrmUser& user) {
    // This branch must return before the checks below, which read boxes that are null in update
    // mode.
    if (IsUpdate()) {
        // The stored password stays as it is: an update never carries one.
        user.UserPass.clear();
        return true;
    }
    // Two empty boxes are equal and pass this test; the check for an empty password after it
    // catches them.
    if (edt_Password->text() != edt_PasswordConfirm->text()) {
        ShowMessage(QStringLiteral("Passwords do not match"), this);
        edt_PasswordConfirm->setFocus();
        edt_PasswordConfirm->selectAll();
        return false;
    }
    // The server refuses the empty password too; said here before the call.
    if (edt_Password->text().isEmpty()) {
        ShowMessage(QStringLiteral("A password is required"), this);
        edt_Password->setFocus();
        return false;
    }
    // Only the digest leaves the dialog, as at the login.
    user.UserPass = PasswordDigest(edt_Password->text()).toStdString();
    return true;
}

// Both calls take the record both ways; the dialog's copy stays as it is.
std::int64_t TUser_AddEditDelete::CreateRecord(const TOrmUser& user) {
    // Whatever the service writes into this copy is dropped on return; only the returned number
    // reaches the caller.
    TOrmUser sent = user;
    return Need(session_.UserService).CreateUser(sent);
}

bool TUser_AddEditDelete::UpdateRecord(const TOrmUser& user) {
    TOrmUser sent = user;
    return Need(session_.UserService).UpdateUser(sent);
}

bool TUser_AddEditDelete::ReadStored(TID id, TOrmUser& stored) {
    return Need(session_.UserService).ReadUser(id, stored);
}

// ---- class-level entries ---------------------------------------------------------

int TUser_AddEditDelete::Add(QWidget* parent, services::Session& session) {
    TUser_AddEditDelete dialog(false, session, parent);
    TOrmUser user;
    // The defaults go into the record, not the controls, so they must be set before ShowRecord
    // displays it.
    user.Role = "User";
    user.IsActive = true;
    dialog.ShowRecord(user);
    return dialog.exec();
}

int TUser_AddEditDelete::Edit(const TOrmUser& user, QWidget* parent, services::Session& session) {
    TUser_AddEditDelete dialog(true, session, parent);
    // Replaces the plain caption set by buildForm; a user with ID 7 gives "Edit User (7)".
    dialog.setWindowTitle(QStringLiteral("Edit User (%1)").arg(user.ID));
    return dialog.ExecEdit(user);
}

int TUser_AddEditDelete::Delete(const TOrmUser& user, QWidget* parent, services::Session& session) {
    // The two names go into one arg call, which fills both places in a single pass, so a first
    // name that itself contains "%2" is left as it is. The lambda reads the caller's user and
    // session by reference while ConfirmAndCall runs.
    return ConfirmAndCall(
        QStringLiteral("Delete User"),
        QStringLiteral("Delete User - %1 %2")
            .arg(QString::fromStdString(user.Name), QString::fromStdString(user.Surname)),
        [&] { return Need(session.UserService).DeleteUser(user.ID); }, QStringLiteral("Error Deleting User"),
        parent);
}

} // namespace vantorly
