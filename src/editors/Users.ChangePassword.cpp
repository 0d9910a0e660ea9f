/*
 * Lets the logged-in user replace their own password. The constructor lays out three masked boxes,
 * and OK runs the checks in a fixed order: the new password against its confirmation, then that it
 * is not empty, then the current password at the server, and last the change itself. Each check
 * that fails shows a message and returns with the dialog still open; mrOk is set only after the
 * change went through.
 */
#include "Users.ChangePassword.h"

#include "uMessages.h"
#include "uPasswords.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <stdexcept>

namespace vantorly {

TUsers_ChangePassword::TUsers_ChangePassword(services::Session& session, QWidget* parent)
    : TEditorBase(session, parent) {
    setObjectName(QStringLiteral("TUsers_ChangePassword"));
    setWindowTitle(QStringLiteral("Change Password"));

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(14);
    // Makes one masked row. The label and box pointers are taken by reference, so the call sets
    // the dialog's own members; the box is created first because the label needs it as its buddy.
    auto row = [&](QLabel*& label, const char* labelName, const QString& caption, QLineEdit*& edit,
                   const char* editName) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(editName));
        SetStarMask(edit, this);
        label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setBuddy(edit);
        form->addRow(label, edit);
    };
    form->addItem(new QSpacerItem(0, 20));
    row(lbl_PassCurrent, "lbl_PassCurrent", QStringLiteral("Current Password"), edt_PassCurrent,
        "edt_PassCurrent");
    row(lbl_PassNew, "lbl_PassNew", QStringLiteral("New Password"), edt_PassNew, "edt_PassNew");
    row(lbl_PassConfirm, "lbl_PassConfirm", QStringLiteral("Confirm Password"), edt_PassConfirm,
        "edt_PassConfirm");

    SetMode(QStringLiteral("Change"));
    btn_Ok->setIconSize(QSize(24, 24));
    btn_Cancel->setIconSize(QSize(24, 24));
    // The designed 320 by 220, one row higher for the current password.
    BuildFrame(form, QSize(320, 260));
}

void TUsers_ChangePassword::showEvent(QShowEvent* event) {
    TEditorBase::showEvent(event);
    edt_PassCurrent->setFocus();
}

void TUsers_ChangePassword::btn_OKClick() {
    // The checks that need no server come first, so a typing slip costs no call. Two empty boxes
    // pass as equal here and are stopped by the next check.
    if (edt_PassNew->text() != edt_PassConfirm->text()) {
        // Said, and the dialog stays: closing silently would leave the user
        // believing the password had changed.
        ShowMessage(QStringLiteral("Passwords do not match"), this);
        edt_PassConfirm->setFocus();
        edt_PassConfirm->selectAll();
        return;
    }
    if (edt_PassNew->text().isEmpty()) {
        ShowMessage(QStringLiteral("A password is required"), this);
        edt_PassNew->setFocus();
        return;
    }
    // Both are dereferenced below, so a session without either one ends here with an exception.
    if (!session_.CurrentUser || !session_.PasswordConfirmation) throw std::runtime_error("Not logged in");
    const TID id = session_.CurrentUser->ID;
    // The server lets the own password change only right after the current
    // one was typed again.
    bool confirmed = false;
    {
        // The inner block ends the wait cursor before any message box opens.
        TWaitCursor wait;
        confirmed = session_.PasswordConfirmation->ConfirmPassword(
            PasswordDigest(edt_PassCurrent->text()).toStdString());
    }
    // Only the current password is selected for retyping; the new one and its confirmation stay
    // filled in.
    if (!confirmed) {
        ShowMessage(QStringLiteral("The current password is wrong"), this);
        edt_PassCurrent->setFocus();
        edt_PassCurrent->selectAll();
        return;
    }
    // The digest is made before the call and captured by reference, so the lambda never handles
    // the typed text.
    const std::string digest = PasswordDigest(edt_PassNew->text()).toStdString();
    // A refused change keeps the dialog open for another try.
    if (!CallService([&] { return Need(session_.UserService).ChangePassword(id, digest); },
                     QStringLiteral("Error updating password"), this))
        return;
    ShowMessage(QStringLiteral("Password updated successfully"), this);
    done(mrOk);
}

int TUsers_ChangePassword::Execute(QWidget* parent, services::Session& session) {
    TUsers_ChangePassword dialog(session, parent);
    // Turns every result other than mrOk into mrCancel, so callers have just two values to handle.
    return dialog.exec() == mrOk ? mrOk : mrCancel; // Escape and the close box are Cancel too
}

} // namespace vantorly
