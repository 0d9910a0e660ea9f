#pragma once
// The client dialog: add a client, edit one, and the delete question. Each
// class-level entry creates the dialog, runs it modally, frees it and
// returns the modal result.
#include "uEditorBase.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#endif

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace vantorly {

class TClient_AddEditDelete : public TRecordEditor<TOrmClient> {
    Q_OBJECT
public:
    static constexpr int DialogWidth = 671;
    static constexpr int DialogHeight = 383;

    static int Add(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    // Edits a copy of the caller's record, which the dialog never writes:
    // OK when the server stored the change (the caller reloads).
    static int Edit(const TOrmClient& client, QWidget* parent = nullptr,
                    services::Session& session = services::TheSession());
    // The question "Delete Client - First Surname" and, on Yes, the delete
    // of the client's ID; no dialog window.
    static int Delete(const TOrmClient& client, QWidget* parent = nullptr,
                      services::Session& session = services::TheSession());

    explicit TClient_AddEditDelete(services::Session& session, QWidget* parent = nullptr);

    QLineEdit* edt_AccountNo = nullptr;
    QLineEdit* edt_Name = nullptr;
    QLineEdit* edt_Surname = nullptr;
    QLineEdit* edt_Email = nullptr;
    QLineEdit* edt_CellNo = nullptr;
    QPlainTextEdit* mmo_Address = nullptr;
    QLineEdit* edt_Company = nullptr;
    QLineEdit* edt_VatNo = nullptr;
    QPlainTextEdit* mmo_Notes = nullptr;
    QCheckBox* cbx_IsActive = nullptr;

protected:
    std::int64_t CreateRecord(const TOrmClient& client) override;
    bool UpdateRecord(const TOrmClient& client) override;
    bool ReadStored(TID id, TOrmClient& stored) override;
    QString RecordNoun() const override { return QStringLiteral("client"); }

private:
    void buildForm();
    int runAdd();
    int runEdit(const TOrmClient& client);
};

} // namespace vantorly
