#pragma once
// The login dialog: connects to the server, checks the user, remembers the
// name for the next start and writes the login log entry.
#include "uPasswords.h"
#include "uVersionInfo.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantorly {

class TUsers_Login : public QDialog {
    Q_OBJECT
public:
    // `renewal`: the dialog that renews an ended session (see Renew).
    // `checkUpdate`: a first login runs the online update check.
    explicit TUsers_Login(QWidget* parent = nullptr, bool renewal = false, bool checkUpdate = true);

    // Runs the login; mrOk after a successful login, mrCancel after Cancel,
    // mrAbort after a refused login or a failed log entry. The update check
    // runs at the program's first login only.
    static int Execute(bool checkUpdate = true);
    // After the server ended the session: the same user (the name cannot be
    // changed) types the password again, on the same connection, without the
    // update check. A wrong password keeps the dialog open. mrOk with a new
    // session, mrCancel after Cancel.
    static int Renew(QWidget* parent);

    void btn_OkClick();
    void btn_CancelClick();
    // Escape and the window's close box are Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void renewOkClick();

    bool renewal_ = false;
    TVersRec version_;
    QLabel* Image1;
    QLabel* lbl_UserName;
    QLabel* lbl_Password;
    QLineEdit* edt_UserName;
    QLineEdit* edt_Password;
    QPushButton* btn_Ok;
    QPushButton* btn_Cancel;
};

} // namespace vantorly
