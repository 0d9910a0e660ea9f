#include "Jobs.AddEditDelete.h"

#include "uApplication.h"
#include "uConfig.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uResources.h"
#include "uServiceAccess.h"

#include "TimeStamp.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vantorly {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

QDateTime toQDateTime(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

TDateTime fromQDateTime(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    return EncodeDateTime(DateTimeParts{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0});
}

void fillPickList(QComboBox* box, const TRawUtf8DynArray& texts) {
    box->clear();
    for (const std::string& t : texts)
        box->addItem(q(t));
}
} // namespace

TJob_AddEditDelete::TJob_AddEditDelete(TMode mode, services::Session& session, QWidget* parent)
    : QDialog(parent), mode_(mode), session_(session) {
    setObjectName(QStringLiteral("TJob_AddEditDelete"));
    buildForm();
}

void TJob_AddEditDelete::buildForm() {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(853, 575);
    setModal(true);

    auto line = [this](QLineEdit*& e, const char* name) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto memo = [this](QPlainTextEdit*& m, const char* name) {
        m = new QPlainTextEdit(this);
        m->setObjectName(QString::fromLatin1(name));
        m->setTabChangesFocus(true);
        return m;
    };
    auto combo = [this](QComboBox*& c, const char* name, bool editable) {
        c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(editable);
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

    btn_Ok = new QPushButton(Resources().il_MultiSize.icon(ImageIndex::Ok), QString(), this);
    btn_Ok->setObjectName(QStringLiteral("btn_Ok"));
    btn_Ok->setFixedSize(90, 30);
    btn_Ok->setDefault(true);
    btn_Cancel =
        new QPushButton(Resources().il_MultiSize.icon(ImageIndex::Cancel), QStringLiteral("Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    btn_Cancel->setFixedSize(90, 30);
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("pnl_Buttons"));
    strip->setFixedHeight(58);
    auto* buttons = new QHBoxLayout(strip);
    buttons->addStretch(1);
    buttons->addWidget(btn_Ok);
    buttons->addSpacing(12);
    buttons->addWidget(btn_Cancel);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 0);
    layout->addLayout(columns);
    layout->addLayout(notes, 1);
    layout->addWidget(strip);

    QWidget* order[] = {edt_AccountNo, edt_Name,     edt_Surname, edt_Email,     edt_CellNo,
                        mmo_Address,   edt_Company,  edt_VatNo,   cb_FaultDescr, mmo_FaultSolution,
                        cb_Technician, cb_JobStatus, mmo_Notes,   btn_Ok,        btn_Cancel,
                        dtp_DateLogged};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(btn_Ok, &QPushButton::clicked, this, [this] { Guarded([this] { btn_OKClick(); }); });
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { btn_CancelClick(); });

    switch (mode_) {
    case TMode::Add:
        setWindowTitle(QStringLiteral("Add Job"));
        btn_Ok->setText(QStringLiteral("Add"));
        break;
    case TMode::Update:
        setWindowTitle(QStringLiteral("Edit Job"));
        btn_Ok->setText(QStringLiteral("Update"));
        break;
    case TMode::New:
        setWindowTitle(QStringLiteral("New Job"));
        btn_Ok->setText(QStringLiteral("New"));
        break;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    edt_AccountNo->setFocus();
}

void TJob_AddEditDelete::Prepare() {
    TRawUtf8DynArray faults, techs;
    {
        TWaitCursor wait;
        // A failed pick-list call leaves its list empty and says nothing.
        if (Need(session_.JobService).ListFaults(faults)) fillPickList(cb_FaultDescr, faults);
        if (Need(session_.UserService).ListTechs(techs)) fillPickList(cb_Technician, techs);
    }
    cb_JobStatus->clear();
    for (std::string_view name : JobStatusNames)
        cb_JobStatus->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
    cb_FaultDescr->setCurrentIndex(-1);
    cb_FaultDescr->setEditText(QString());
    cb_Technician->setCurrentIndex(-1);
    cb_Technician->setEditText(QString());
    cb_JobStatus->setCurrentIndex(int(jsActive));
    dtp_DateLogged->setDateTime(toQDateTime(DateTimeNowLocal()));
}

void TJob_AddEditDelete::ShowJob(TOrmJob& job) {
    job_ = &job;
    setWindowTitle(QStringLiteral("Edit Job (%1)").arg(job.ID));
    edt_AccountNo->setText(q(job.AccNo));
    edt_Name->setText(q(job.FirstName));
    edt_Surname->setText(q(job.Surname));
    edt_Email->setText(q(job.Email));
    edt_Company->setText(q(job.Company));
    edt_VatNo->setText(q(job.VatNo));
    edt_CellNo->setText(q(job.CellNo));
    mmo_Address->setPlainText(q(job.Address));
    mmo_Notes->setPlainText(q(job.Notes));
    mmo_FaultSolution->setPlainText(q(job.Solution));
    // Shown as stored, also when the text is not in the pick list.
    cb_Technician->setEditText(q(job.Technician));
    cb_FaultDescr->setEditText(q(job.FaultDescr));
    dtp_DateLogged->setDateTime(toQDateTime(job.JobLogged));
    cb_JobStatus->setCurrentIndex(unsigned(job.JobStatus) < JobStatusNames.size() ? int(job.JobStatus) : -1);
}

void TJob_AddEditDelete::ShowClient(const TOrmClient& client) {
    edt_AccountNo->setText(q(client.AccNo));
    edt_Name->setText(q(client.FirstName));
    edt_Surname->setText(q(client.Surname));
    edt_Email->setText(q(client.Email));
    edt_Company->setText(q(client.Company));
    edt_VatNo->setText(q(client.VatNo));
    edt_CellNo->setText(q(client.CellNo));
    mmo_Address->setPlainText(q(client.Address));
}

void TJob_AddEditDelete::writeFields(TOrmJob& job) const {
    job.AccNo = s(edt_AccountNo->text());
    job.FirstName = s(edt_Name->text());
    job.Surname = s(edt_Surname->text());
    job.Email = s(edt_Email->text());
    job.CellNo = s(edt_CellNo->text());
    job.Address = s(mmo_Address->toPlainText());
    job.Company = s(edt_Company->text());
    job.VatNo = s(edt_VatNo->text());
    job.FaultDescr = s(cb_FaultDescr->currentText());
    job.Solution = s(mmo_FaultSolution->toPlainText());
    job.Technician = s(cb_Technician->currentText());
    job.JobStatus = TJobStatus(cb_JobStatus->currentIndex() < 0 ? 0 : cb_JobStatus->currentIndex());
    job.Notes = s(mmo_Notes->toPlainText());
    job.JobLogged = fromQDateTime(dtp_DateLogged->dateTime());
}

void TJob_AddEditDelete::btn_OKClick() {
    if (edt_AccountNo->text().isEmpty()) {
        ShowMessage(QStringLiteral("Must have an Account number"), this);
        edt_AccountNo->setFocus();
        return;
    }
    const std::string user = CurrentUserName(session_);
    if (mode_ == TMode::Update) {
        if (!job_) return;
        writeFields(*job_);
        job_->EditedBy = user;
        bool ok = false;
        {
            TWaitCursor wait;
            ok = Need(session_.JobService).UpdateJob(*job_);
        }
        if (!ok) {
            ShowMessage(QStringLiteral("Error updating record"), this);
            return;
        }
    } else {
        TOrmJob job;
        writeFields(job);
        job.CreatedBy = job.EditedBy = user;
        const TConfig* config = Config();
        job.VAT = config ? config->VAT : Currency::fromRaw(15 * Currency::Scale);
        std::int64_t id = 0;
        {
            TWaitCursor wait;
            id = Need(session_.JobService).CreateJob(job);
        }
        if (id <= 0) {
            ShowMessage(QStringLiteral("Error adding record"), this);
            return;
        }
    }
    done(mrOk);
}

void TJob_AddEditDelete::btn_CancelClick() { done(mrCancel); }

// ---- class-level entries ---------------------------------------------------------

int TJob_AddEditDelete::Add(QWidget* parent, services::Session& session) {
    TJob_AddEditDelete dialog(TMode::Add, session, parent);
    dialog.Prepare();
    return dialog.exec();
}

int TJob_AddEditDelete::Edit(TOrmJob& job, QWidget* parent, services::Session& session) {
    TJob_AddEditDelete dialog(TMode::Update, session, parent);
    dialog.Prepare();
    dialog.ShowJob(job);
    return dialog.exec();
}

int TJob_AddEditDelete::NewForClient(const TOrmClient& client, QWidget* parent, services::Session& session) {
    TJob_AddEditDelete dialog(TMode::New, session, parent);
    dialog.Prepare();
    dialog.ShowClient(client);
    return dialog.exec();
}

int TJob_AddEditDelete::Delete(const TOrmJob& job, QWidget* parent, services::Session& session) {
    if (!AskYesNo(QStringLiteral("Delete Job"), QStringLiteral("Delete Job - ID=%1").arg(job.ID), parent)) return mrCancel;
    bool ok = false;
    {
        TWaitCursor wait;
        ok = Need(session.JobService).DeleteJob(job.ID);
    }
    if (ok) return mrOk;
    ShowMessage(QStringLiteral("Error Deleting Job"), parent);
    return mrCancel;
}

} // namespace vantorly
