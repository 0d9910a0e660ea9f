/*
 * Builds the modal dialog that adds, edits or starts a job, and asks the question that deletes
 * one. The constructor creates the widgets and binds them to the job's fields, Prepare fills the
 * pick lists and shows a blank job, and an edited job or a client's data then replaces that blank.
 * OK reads the widgets back into a job, stamps the user's name and calls the job service; the
 * result is accepted only when that call succeeds. The order constructor, Prepare, record, exec
 * matters, because Prepare overwrites whatever the widgets held before.
 */
#include "Jobs.AddEditDelete.h"

#include "uConfig.h"
#include "uMessages.h"
#include "uTotalsPanel.h"

#include "TimeStamp.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorly {

namespace {
// Clearing first means a second fill replaces the entries instead of doubling them. Qt makes the
// first item added to an empty box the current one, so a record must be shown after the fill, not
// before.
void fillPickList(QComboBox* box, const TRawUtf8DynArray& texts) {
    box->clear();
    for (const std::string& t : texts)
        box->addItem(QString::fromStdString(t));
}

// What a new job starts with: active, logged now.
TOrmJob newJob() {
    TOrmJob job;
    job.JobStatus = jsActive;
    job.JobLogged = DateTimeNowLocal();
    return job;
}
} // namespace

TJob_AddEditDelete::TJob_AddEditDelete(TMode mode, services::Session& session, QWidget* parent)
    : TRecordEditor(session, parent), mode_(mode) {
    // The widgets must exist before bindFields runs, since it passes their pointers on and they
    // are null until buildForm sets them.
    setObjectName(QStringLiteral("TJob_AddEditDelete"));
    buildForm();
    bindFields();
}

void TJob_AddEditDelete::buildForm() {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    // Each helper takes the member pointer by reference, stores the new widget in it and also
    // returns it, so that a row is built in one expression. The dialog is the parent and so frees
    // the widgets.
    auto line = [this](QLineEdit*& e, const char* name) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto memo = [this](QPlainTextEdit*& m, const char* name) {
        m = new QPlainTextEdit(this);
        m->setObjectName(QString::fromLatin1(name));
        // Tab leaves the memo instead of typing a tab character; without this the tab order set
        // below would stop here.
        m->setTabChangesFocus(true);
        return m;
    };
    auto combo = [this](QComboBox*& c, const char* name, bool editable) {
        c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(editable);
        // Text typed by the user stays in the edit line and is not added to the list on Enter.
        if (editable) c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    };

    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("Account No"), line(edt_AccountNo, "edt_AccountNo"));
    left->addRow(QStringLiteral("Name"), line(edt_Name, "edt_Name"));
    left->addRow(QStringLiteral("Surname"), line(edt_Surname, "edt_Surname"));
    left->addRow(QStringLiteral("Email"), line(edt_Email, "edt_Email"));
    left->addRow(QStringLiteral("Cell No"), line(edt_CellNo, "edt_CellNo"));
    left->addRow(QStringLiteral("Address"), memo(mmo_Address, "mmo_Address"));

    auto* right = new QFormLayout;
    right->addRow(QStringLiteral("Company"), line(edt_Company, "edt_Company"));
    right->addRow(QStringLiteral("Vat No"), line(edt_VatNo, "edt_VatNo"));
    right->addRow(QStringLiteral("Fault Description"), combo(cb_FaultDescr, "cb_FaultDescr", true));
    right->addRow(QStringLiteral("Fault Solution"), memo(mmo_FaultSolution, "mmo_FaultSolution"));
    right->addRow(QStringLiteral("Technician"), combo(cb_Technician, "cb_Technician", true));
    right->addRow(QStringLiteral("Status"), combo(cb_JobStatus, "cb_JobStatus", false));
    dtp_DateLogged = new QDateTimeEdit(this);
    dtp_DateLogged->setObjectName(QStringLiteral("dtp_DateLogged"));
    dtp_DateLogged->setCalendarPopup(true);
    dtp_DateLogged->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    right->addRow(QStringLiteral("Date Logged"), dtp_DateLogged);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addSpacing(16);
    columns->addLayout(right, 1);
    auto* notes = new QFormLayout;
    notes->addRow(QStringLiteral("Notes"), memo(mmo_Notes, "mmo_Notes"));
    auto* form = new QVBoxLayout;
    form->addLayout(columns);
    form->addLayout(notes, 1);
    BuildFrame(form, QSize(853, 575));

    // The date box comes last, behind both buttons, so tabbing goes from status to notes and on to
    // OK. The loop starts at 1 because it links each widget to the one before it: 16 entries give
    // 15 links.
    QWidget* order[] = {edt_AccountNo, edt_Name,     edt_Surname, edt_Email,     edt_CellNo,
                        mmo_Address,   edt_Company,  edt_VatNo,   cb_FaultDescr, mmo_FaultSolution,
                        cb_Technician, cb_JobStatus, mmo_Notes,   btn_Ok,        btn_Cancel,
                        dtp_DateLogged};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The mode is fixed for the dialog's life. It sets the caption here and the mode text that
    // btn_OKClick later relies on to choose between updating and creating.
    switch (mode_) {
    case TMode::Add:
        setWindowTitle(QStringLiteral("Add Job"));
        SetMode(AddMode);
        break;
    case TMode::Update:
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
    // The status is bound by its position in the list, so cb_JobStatus must hold the names in the
    // order of JobStatusNames. Fault and technician are bound by their text instead and may hold
    // values that are in no list.
    bindings_.Index(cb_JobStatus, &R::JobStatus, JobStatusNames.size());
    bindings_.Text(mmo_Notes, &R::Notes);
    bindings_.DateTime(dtp_DateLogged, &R::JobLogged);
}

// Must run before a job or client is shown: it refills the boxes and ends by showing a new job,
// which overwrites all bound fields.
void TJob_AddEditDelete::Prepare() {
    TRawUtf8DynArray faults, techs;
    {
        // The braces end the guard's life as soon as the two service calls and their fills are
        // done.
        TWaitCursor wait;
        // A failed pick-list call leaves its list empty and says nothing.
        if (Need(session_.JobService).ListFaults(faults)) fillPickList(cb_FaultDescr, faults);
        if (Need(session_.UserService).ListTechs(techs)) fillPickList(cb_Technician, techs);
    }
    cb_JobStatus->clear();
    for (std::string_view name : JobStatusNames)
        cb_JobStatus->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
    ShowRecord(newJob());
}

// Changes the caption and the fields but not the mode, which stays as constructed. A job with ID
// 42 gives "Edit Job (42)".
void TJob_AddEditDelete::ShowJob(const TOrmJob& job) {
    setWindowTitle(QStringLiteral("Edit Job (%1)").arg(job.ID));
    ShowRecord(job);
}

// Starts from newJob so that the active status and the current time survive the copying. The
// client's ID is not carried over; the job gets the account number and the contact data as they
// are now.
void TJob_AddEditDelete::ShowClient(const TOrmClient& client) {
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

void TJob_AddEditDelete::btn_OKClick() {
    if (edt_AccountNo->text().isEmpty()) {
        ShowMessage(QStringLiteral("Must have an Account number"), this);
        edt_AccountNo->setFocus();
        return;
    }
    // Work goes on in a local job, so a failed service call leaves nothing half changed outside
    // the dialog.
    TOrmJob job = ReadRecord();
    const std::string user = CurrentUserName(session_);
    if (IsUpdate()) {
        job.EditedBy = user;
        // Need is called inside the lambda so that it runs under CallService together with the
        // update itself.
        if (CallService([&] { return Need(session_.JobService).UpdateJob(job); },
                        QStringLiteral("Error updating record"), this))
            Accept(job);
        return;
    }
    job.CreatedBy = job.EditedBy = user;
    // The VAT rate is taken from the configuration only when a job is created; the update path
    // above does not set it anew.
    job.VAT = ConfiguredVATRate();
    std::int64_t id = 0;
    // The assignment passes the new ID out and is also the call's result: 42 counts as success, 0
    // as failure.
    if (CallService([&] { return id = Need(session_.JobService).CreateJob(job); },
                    QStringLiteral("Error adding record"), this)) {
        job.ID = id;
        Accept(job);
    }
}

// ---- class-level entries ---------------------------------------------------------

int TJob_AddEditDelete::Add(QWidget* parent, services::Session& session) {
    TJob_AddEditDelete dialog(TMode::Add, session, parent);
    dialog.Prepare();
    return dialog.exec();
}

// Prepare first shows a blank job; ExecEdit then works on the caller's job, with the lists already
// filled.
int TJob_AddEditDelete::Edit(TOrmJob& job, QWidget* parent, services::Session& session) {
    TJob_AddEditDelete dialog(TMode::Update, session, parent);
    dialog.Prepare();
    dialog.setWindowTitle(QStringLiteral("Edit Job (%1)").arg(job.ID));
    return dialog.ExecEdit(job);
}

int TJob_AddEditDelete::NewForClient(const TOrmClient& client, QWidget* parent, services::Session& session) {
    TJob_AddEditDelete dialog(TMode::New, session, parent);
    dialog.Prepare();
    // Has to follow Prepare, whose closing blank job would otherwise wipe the client's data.
    dialog.ShowClient(client);
    return dialog.exec();
}

// Needs no dialog object. Only the ID goes to the service; for ID 42 the question reads "Delete
// Job - ID=42".
int TJob_AddEditDelete::Delete(const TOrmJob& job, QWidget* parent, services::Session& session) {
    return ConfirmAndCall(
        QStringLiteral("Delete Job"), QStringLiteral("Delete Job - ID=%1").arg(job.ID),
        [&] { return Need(session.JobService).DeleteJob(job.ID); }, QStringLiteral("Error Deleting Job"),
        parent);
}

} // namespace vantorly
