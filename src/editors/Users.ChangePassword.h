#pragma once
// The logged-in user's password: the current one first, which the server
// checks before it lets the password change, then the new one typed twice,
// sent as its digest while the dialog is open, so that a wrong current
// password, a mismatch or a refused change can be put right without opening
// it again. An empty new password is not sent.
#include "uEditorBase.h"

class QLabel;
class QLineEdit;

namespace vantorly {

class TUsers_ChangePassword : public TEditorBase {
    Q_OBJECT
public:
    // mrOk once the server changed the password; mrCancel otherwise.
    static int Execute(QWidget* parent = nullptr, services::Session& session = services::TheSession());

    explicit TUsers_ChangePassword(services::Session& session, QWidget* parent = nullptr);

    void btn_OKClick() override;
    // Every role may change its own password.
    TWriteRight SaveRight() const override { return TWriteRight::None; }

    QLabel* lbl_PassCurrent = nullptr;
    QLabel* lbl_PassNew = nullptr;
    QLabel* lbl_PassConfirm = nullptr;
    QLineEdit* edt_PassCurrent = nullptr;
    QLineEdit* edt_PassNew = nullptr;
    QLineEdit* edt_PassConfirm = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace vantorly
