#pragma once
// The user dialog: add a user (with the initial password, typed twice by the
// administrator), edit one, and the delete question. The stored password is
// never shown, and editing a user never changes it.
#include "uEditorBase.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#endif

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vantorly {

class TUser_AddEditDelete : public TRecordEditor<TOrmUser> {
    Q_OBJECT
public:
    static inline const QStringList Roles{QStringLiteral("Administrator"), QStringLiteral("User"),
                                          QStringLiteral("Reader")};

    // A new user: role "User", active. Returns mrOk when the server created it.
    static int Add(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    // Edits a copy of the caller's record, which the dialog never writes:
    // OK when the server stored the change (the caller reloads).
    static int Edit(const TOrmUser& user, QWidget* parent = nullptr,
                    services::Session& session = services::TheSession());
    static int Delete(const TOrmUser& user, QWidget* parent = nullptr,
                      services::Session& session = services::TheSession());

    TUser_AddEditDelete(bool update, services::Session& session, QWidget* parent = nullptr);
    // Users and their roles are an Administrator's to change.
    TWriteRight SaveRight() const override { return TWriteRight::Users; }

    QLabel* lbl_UserName = nullptr;
    QLabel* lbl_Name = nullptr;
    QLabel* lbl_Surname = nullptr;
    QLabel* lbl_Email = nullptr;
    QLabel* lbl_Role = nullptr;
    QLabel* lbl_Notes = nullptr;
    QLabel* lbl_Password = nullptr;
    QLabel* lbl_PasswordConfirm = nullptr;
    QLineEdit* edt_UserName = nullptr;
    QLineEdit* edt_Name = nullptr;
    QLineEdit* edt_Surname = nullptr;
    QLineEdit* edt_Email = nullptr;
    QComboBox* cb_Role = nullptr;
    QPlainTextEdit* mmo_Notes = nullptr;
    QCheckBox* cbx_IsActive = nullptr;
    // Add mode only: the initial password and its confirmation.
    QLineEdit* edt_Password = nullptr;
    QLineEdit* edt_PasswordConfirm = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool BeforeSave(TOrmUser& user) override;
    std::int64_t CreateRecord(const TOrmUser& user) override;
    bool UpdateRecord(const TOrmUser& user) override;
    bool ReadStored(TID id, TOrmUser& stored) override;
    QString RecordNoun() const override { return QStringLiteral("user"); }

private:
    void buildForm(bool update);
    void bindFields();
};

} // namespace vantorly
