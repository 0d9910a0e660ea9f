#pragma once
// The job dialog: add a job, edit one, start one from a client's data; and
// the delete question. Each class-level entry creates the dialog, runs it
// modally, frees it and returns the modal result.
#include "uEditorBase.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#endif

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;

namespace vantorly {

class TJob_AddEditDelete : public TRecordEditor<TOrmJob> {
    Q_OBJECT
public:
    enum class TMode { Add, Update, New };

    static int Add(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    // Edits a copy of the caller's record, which the dialog never writes:
    // OK when the server stored the change (the caller reloads).
    static int Edit(const TOrmJob& job, QWidget* parent = nullptr,
                    services::Session& session = services::TheSession());
    static int Delete(const TOrmJob& job, QWidget* parent = nullptr,
                      services::Session& session = services::TheSession());
    static int NewForClient(const TOrmClient& client, QWidget* parent = nullptr,
                            services::Session& session = services::TheSession());

    TJob_AddEditDelete(TMode mode, services::Session& session, QWidget* parent = nullptr);

    // The pick lists and the start values of every mode.
    void Prepare();
    void ShowClient(const TOrmClient& client);

    QLineEdit* edt_AccountNo = nullptr;
    QLineEdit* edt_Name = nullptr;
    QLineEdit* edt_Surname = nullptr;
    QLineEdit* edt_Email = nullptr;
    QLineEdit* edt_CellNo = nullptr;
    QPlainTextEdit* mmo_Address = nullptr;
    QLineEdit* edt_Company = nullptr;
    QLineEdit* edt_VatNo = nullptr;
    QComboBox* cb_FaultDescr = nullptr;
    QPlainTextEdit* mmo_FaultSolution = nullptr;
    QComboBox* cb_Technician = nullptr;
    QComboBox* cb_JobStatus = nullptr;
    QPlainTextEdit* mmo_Notes = nullptr;
    QDateTimeEdit* dtp_DateLogged = nullptr;

protected:
    bool BeforeSave(TOrmJob& job) override;
    std::int64_t CreateRecord(const TOrmJob& job) override;
    bool UpdateRecord(const TOrmJob& job) override;
    bool ReadStored(TID id, TOrmJob& stored) override;
    QString RecordNoun() const override { return QStringLiteral("job"); }

private:
    void buildForm();
    void bindFields();

    TMode mode_;
};

} // namespace vantorly
