/*
 * Shows one job in a modal form that can add a job, edit one or start one from a client's data,
 * and passes the result to the session's job service. The constructor builds and binds the widgets
 * for its mode, Prepare then fills the combo boxes and shows a blank job, and only after that may
 * a client's or a stored job's values be put in. Delete needs no form and goes straight from a
 * question to the service.
 */
#include "Jobs.AddEditDelete.h"

#include "uConfig.h"
#include "uTotalsPanel.h"

#include "TimeStamp.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vantorly {

namespace {
// What a new job starts with: active, logged now.
TOrmJob newJob() {
    TOrmJob job;
    job.JobStatus = jsActive;
    // Read at each call, so ShowClient's job replaces the stamp that Prepare showed a moment
    // earlier with a newer one.
    job.JobLogged = DateTimeNowLocal();
    return job;
}
} // namespace

// mode_ is set in the initialiser list because buildForm already reads it to pick the title.
// bindFields comes second because it needs the widgets that buildForm creates.
TJob_AddEditDelete::TJob_AddEditDelete(TMode mode, services::Session& session, QWidget* parent)
    : TRecordEditor(session, parent), mode_(mode) {
    setObjectName(QStringLiteral("TJob_AddEditDelete"));
    buildForm();
    bindFields();
}

void TJob_AddEditDelete::buildForm() {
    UseDialogFont();
    QFormLayout* left = NewColumn();
    AddRow(left, QStringLiteral("Account No"), NewLine(edt_AccountNo, "edt_AccountNo"));
    AddRow(left, QStringLiteral("Name"), NewLine(edt_Name, "edt_Name"));
    AddRow(left, QStringLiteral("Surname"), NewLine(edt_Surname, "edt_Surname"));
    AddRow(left, QStringLiteral("Email"), NewLine(edt_Email, "edt_Email"));
    AddRow(left, QStringLiteral("Cell No"), NewLine(edt_CellNo, "edt_CellNo"));
    AddRow(left, QStringLiteral("Address"), NewMemo(mmo_Address, "mmo_Address"));

    QFormLayout* right = NewColumn();
    AddRow(right, QStringLiteral("Company"), NewLine(edt_Company, "edt_Company"));
    AddRow(right, QStringLiteral("Vat No"), NewLine(edt_VatNo, "edt_VatNo"));
    // The combos made with true, this one and the technician's, are bound by their text in
    // bindFields. The status combo, made with false, is bound by its index.
    AddRow(right, QStringLiteral("Fault Description"), NewCombo(cb_FaultDescr, "cb_FaultDescr", true));
    AddRow(right, QStringLiteral("Fault Solution"), NewMemo(mmo_FaultSolution, "mmo_FaultSolution"));
    AddRow(right, QStringLiteral("Technician"), NewCombo(cb_Technician, "cb_Technician", true));
    AddRow(right, QStringLiteral("Status"), NewCombo(cb_JobStatus, "cb_JobStatus", false));
    dtp_DateLogged = new QDateTimeEdit(this);
    dtp_DateLogged->setObjectName(QStringLiteral("dtp_DateLogged"));
    dtp_DateLogged->setCalendarPopup(true);
    // Shows seconds because a date-time editor lets the user change only the sections its format
    // displays.
    dtp_DateLogged->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    AddRow(right, QStringLiteral("Date Logged"), dtp_DateLogged);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addSpacing(16);
    columns->addLayout(right, 1);
    QFormLayout* notes = NewColumn();
    AddRow(notes, QStringLiteral("Notes"), NewMemo(mmo_Notes, "mmo_Notes"));
    auto* form = new QVBoxLayout;
    form->addLayout(columns);
    // The notes lie below both columns at full width, and the stretch factor gives them the spare
    // height.
    form->addLayout(notes, 1);
    BuildFrame(form, QSize(853, 575));

    // The logged date comes last, after the buttons, although it sits right below the status.
    // Tabbing on from the status therefore leads to the notes and OK, not through a date that is
    // already filled in.
    SetTabOrderOf({edt_AccountNo, edt_Name, edt_Surname, edt_Email, edt_CellNo, mmo_Address, edt_Company,
                   edt_VatNo, cb_FaultDescr, mmo_FaultSolution, cb_Technician, cb_JobStatus, mmo_Notes,
                   btn_Ok, btn_Cancel, dtp_DateLogged});
    RequireText(edt_AccountNo, QStringLiteral("Must have an Account number"));

    switch (mode_) {
    case TMode::Add:
        setWindowTitle(QStringLiteral("Add Job"));
        SetMode(AddMode);
        break;
    case TMode::Update:
        // Stands only until Edit replaces it with a title that carries the job's ID.
        setWindowTitle(QStringLiteral("Edit Job"));
        SetMode(UpdateMode);
        break;
    case TMode::New:
        setWindowTitle(QStringLiteral("New Job"));
        SetMode(QStringLiteral("New"));
        break;
    }
    edt_AccountNo->setFocus();
}

void TJob_AddEditDelete::bindFields() {
    using R = TOrmJob;
    bindings_.Text(edt_AccountNo, &R::AccNo);
    bindings_.Text(edt_Name, &R::FirstName);
    bindings_.Text(edt_Surname, &R::Surname);
    bindings_.Text(edt_Email, &R::Email);
    bindings_.Text(edt_CellNo, &R::CellNo);
    bindings_.Text(mmo_Address, &R::Address);
    bindings_.Text(edt_Company, &R::Company);
    bindings_.Text(edt_VatNo, &R::VatNo);
    bindings_.EditText(cb_FaultDescr, &R::FaultDescr);
    bindings_.Text(mmo_FaultSolution, &R::Solution);
    bindings_.EditText(cb_Technician, &R::Technician);
    // Binds the status by position, so the combo's rows must follow the order of the status
    // values. Prepare fills it from the same JobStatusNames whose size is given here as the count.
    bindings_.Index(cb_JobStatus, &R::JobStatus, JobStatusNames.size());
    bindings_.Text(mmo_Notes, &R::Notes);
    bindings_.DateTime(dtp_DateLogged, &R::JobLogged);
}

// Has to run once the form is built and before any real values go in, since it ends by showing a
// blank job. Called after ShowClient, it would wipe out the client's data.
void TJob_AddEditDelete::Prepare() {
    TRawUtf8DynArray faults, techs;
    {
        // The inner block ends the wait cursor as soon as both list calls are back.
        TWaitCursor wait;
        // A failed pick-list call leaves its list empty and says nothing.
        if (Need(session_.JobService).ListFaults(faults)) FillPickList(cb_FaultDescr, faults);
        if (Need(session_.UserService).ListTechs(techs)) FillPickList(cb_Technician, techs);
    }
    // Emptied first, so that a second call does not list each status twice, which would break the
    // match between row and status.
    cb_JobStatus->clear();
    // A string_view need not end in a null character, so the length is passed along with the
    // pointer.
    for (std::string_view name : JobStatusNames)
        cb_JobStatus->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
    ShowRecord(newJob());
}

void TJob_AddEditDelete::ShowClient(const TOrmClient& client) {
    // Starts from a blank job to keep the active status and the logged time, which a client does
    // not have. The client's values are copied as they are now, and its ID is not among them.
    TOrmJob job = newJob();
    job.AccNo = client.AccNo;
    job.FirstName = client.FirstName;
    job.Surname = client.Surname;
    job.Email = client.Email;
    job.Company = client.Company;
    job.VatNo = client.VatNo;
    job.CellNo = client.CellNo;
    job.Address = client.Address;
    ShowRecord(job);
}

// A new job carries the VAT rate of the time it was created; an update keeps the stored one.
bool TJob_AddEditDelete::BeforeSave(TOrmJob& job) {
    // No widget is bound to VAT, so this is the one place in the dialog that sets it.
    if (!IsUpdate()) job.VAT = ConfiguredVATRate();
    return true;
}

std::int64_t TJob_AddEditDelete::CreateRecord(const TOrmJob& job) {
    return Need(session_.JobService).CreateJob(job);
}

bool TJob_AddEditDelete::UpdateRecord(const TOrmJob& job) { return Need(session_.JobService).UpdateJob(job); }

bool TJob_AddEditDelete::ReadStored(TID id, TOrmJob& stored) {
    return Need(session_.JobService).ReadJob(id, stored);
}

// ---- class-level entries ---------------------------------------------------------

int TJob_AddEditDelete::Add(QWidget* parent, services::Session& session) {
    TJob_AddEditDelete dialog(TMode::Add, session, parent);
    dialog.Prepare();
    return dialog.exec();
}

int TJob_AddEditDelete::Edit(const TOrmJob& job, QWidget* parent, services::Session& session) {
    TJob_AddEditDelete dialog(TMode::Update, session, parent);
    // Must precede ExecEdit: the status combo needs its rows before a stored status can be
    // selected, and the blank job shown here must not cover the one being edited.
    dialog.Prepare();
    dialog.setWindowTitle(QStringLiteral("Edit Job (%1)").arg(job.ID));
    return dialog.ExecEdit(job);
}

int TJob_AddEditDelete::NewForClient(const TOrmClient& client, QWidget* parent, services::Session& session) {
    TJob_AddEditDelete dialog(TMode::New, session, parent);
    dialog.Prepare();
    // Follows Prepare, whose blank job would otherwise replace the client's details.
    dialog.ShowClient(client);
    return dialog.exec();
}

int TJob_AddEditDelete::Delete(const TOrmJob& job, QWidget* parent, services::Session& session) {
    // The question names the job by its ID alone. The lambda holds references to job and session,
    // so it must run before this method returns.
    return ConfirmAndCall(
        QStringLiteral("Delete Job"), QStringLiteral("Delete Job - ID=%1").arg(job.ID),
        [&] { return Need(session.JobService).DeleteJob(job.ID); }, QStringLiteral("Error Deleting Job"),
        parent);
}

} // namespace vantorly
