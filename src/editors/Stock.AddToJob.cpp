/*
 * Lets the user pick a job and a quantity, then books the stock item onto that job. Execute
 * creates the dialog, calls FormShow to reset the choice and load the jobs, and runs it. A change
 * of row stores that job's ID in chosenJobID_, which btn_OKClick checks together with the quantity
 * before NewJobItem builds the line to send. The dialog keeps only a reference to the stock item,
 * so the caller's record must live as long as the dialog does.
 */
#include "Stock.AddToJob.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace vantorly {

std::vector<TColumnDef<TOrmJob>> Tfrm_Stock_AddToJob::JobColumns() {
    using R = TOrmJob;
    // Each column has a function that makes its cell text from the job; the client is first name
    // and surname joined, so "Ann" and "Lee" give "Ann Lee".
    return {
        {"ID", 0, true, [](const R& r) { return std::to_string(r.ID); }, {}},
        {"Client", 120, true, [](const R& r) { return r.FirstName + " " + r.Surname; }, {}},
        {"Description", 250, true, [](const R& r) { return r.FaultDescr; }, {}},
    };
}

TListOptions Tfrm_Stock_AddToJob::JobListOptions() {
    TListOptions o;
    o.objectName = QStringLiteral("vstJobs");
    // Jobs in the order the server sends them: the list has no sorting.
    o.sortable = o.sortPictures = false;
    // No layout file keeps a choice of columns.
    o.columnChooser = false;
    o.gridLines = false;
    return o;
}

Tfrm_Stock_AddToJob::Tfrm_Stock_AddToJob(const TOrmStock& stock, services::Session& session, QWidget* parent)
    : TEditorBase(session, parent), stock_(stock), jobs_(this, JobListOptions(), JobColumns()) {
    setObjectName(QStringLiteral("Tfrm_Stock_AddToJob"));
    UseDialogFont();
    setWindowTitle(QStringLiteral("Add To Job"));
    SetMode(QStringLiteral("Add"));
    btn_OK->setObjectName(QStringLiteral("btn_OK"));

    vstJobs = jobs_.Tree();
    vstJobs->setFixedSize(552, 152);
    vstJobs->header()->setSectionsMovable(true);
    vstJobs->header()->setSectionResizeMode(QHeaderView::Interactive);
    jobs_.onChange = [this](int node) { vstJobsChange(node); };

    lbl_Quant = new QLabel(QStringLiteral("Quantity"), this);
    lbl_Quant->setObjectName(QStringLiteral("lbl_Quant"));
    fse_Quant = new QDoubleSpinBox(this);
    fse_Quant->setObjectName(QStringLiteral("fse_Quant"));
    // With two decimals the smallest quantity above zero is 0.01.
    fse_Quant->setDecimals(2);
    // The box itself accepts the whole range of double; btn_OKClick sets the real limits, with a
    // message for each.
    fse_Quant->setRange(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
    fse_Quant->setValue(0);
    fse_Quant->setFixedWidth(100);
    fse_Quant->setAlignment(Qt::AlignRight);
    lbl_Quant->setBuddy(fse_Quant);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));

    auto* quantity = new QHBoxLayout;
    quantity->addWidget(lbl_Quant);
    quantity->addWidget(fse_Quant);
    quantity->addSpacing(12);
    quantity->addWidget(Label1, 1);
    auto* form = new QVBoxLayout;
    form->addWidget(vstJobs, 0, Qt::AlignHCenter);
    form->addSpacing(12);
    form->addLayout(quantity);
    form->addStretch(1);
    BuildFrame(form, QSize(615, 336));
    // Each call places its second widget right after its first, so the pairs have to run in this
    // order to form one chain.
    setTabOrder(vstJobs, fse_Quant);
    setTabOrder(fse_Quant, btn_OK);
    setTabOrder(btn_OK, btn_Cancel);
}

Tfrm_Stock_AddToJob::~Tfrm_Stock_AddToJob() = default;

void Tfrm_Stock_AddToJob::FormShow() {
    // Forgetting the old choice means OK is refused until a row is picked again, also when the job
    // list cannot be fetched.
    chosenJobID_ = 0;
    Label1->clear();
    jobs_.Empty();
    {
        TWaitCursor wait;
        jobs_.Fetch(
            [&](TOrmJobObjArray& data) {
                return Need(session_.JobService).ListJobsByStatus(TJobStatusSet{jsActive, jsCompleted}, data);
            },
            QStringLiteral("Error retrieving job list"), this);
    }
    vstJobs->BeginUpdate();
    jobs_.Fill();
    vstJobs->EndUpdate();
    vstJobs->setFocus();
}

void Tfrm_Stock_AddToJob::vstJobsChange(int node) {
    // A negative node names no row, so the first selected one is used instead. If that gives no
    // job either, the earlier choice and its label stay as they are.
    const TOrmJob* job = jobs_.Record(node >= 0 ? node : vstJobs->FirstSelectedNode());
    if (!job) return;
    chosenJobID_ = job->ID;
    Label1->setText(QString::number(chosenJobID_));
}

TOrmJobItem Tfrm_Stock_AddToJob::NewJobItem() const {
    TOrmJobItem item;
    item.JobID = chosenJobID_;
    item.StockID = stock_.ID;
    item.ModelNo = stock_.ModelNo;
    item.Description = stock_.Descr;
    // Read from the box at the moment of the call, so btn_OKClick must have checked the quantity
    // first.
    item.Quantity = fse_Quant->value();
    item.SalePrice = stock_.SalePrice;
    item.SerialNo = stock_.SerialNo;
    item.Notes = stock_.Notes;
    item.CreatedBy = item.EditedBy = CurrentUserName(session_);
    return item; // LineNo and Manufact are the server's
}

void Tfrm_Stock_AddToJob::btn_OKClick() {
    if (chosenJobID_ <= 0) {
        ShowMessage(QStringLiteral("Please select a job first"), this);
        return;
    }
    const double quantity = fse_Quant->value();
    // Through the stock rule a negative line would raise the level; goods
    // come back through the job's Return Item.
    if (quantity < 0) {
        ShowMessage(QStringLiteral("Quantity cannot be negative"), this);
        fse_Quant->setFocus();
        return;
    }
    // A quantity equal to the level is allowed: with 5 in stock, 5 passes and 5.01 is refused.
    if (quantity > stock_.LevelCurr) {
        ShowMessage(QStringLiteral("Stock level not enough"), this);
        fse_Quant->setFocus();
        return;
    }
    const TOrmJobItem item = NewJobItem();
    // The dialog closes only when the call succeeds; after a failure it stays open with the chosen
    // job and quantity, ready for another try.
    if (CallService([&] { return Need(session_.JobItemService).CreateJobItem(item); },
                    QStringLiteral("Error adding item to job"), this))
        done(mrOk);
}

int Tfrm_Stock_AddToJob::Execute(const TOrmStock& stock, QWidget* parent, services::Session& session) {
    Tfrm_Stock_AddToJob dialog(stock, session, parent);
    // FormShow is an ordinary method that Qt does not call by itself, so without this line the job
    // list would be empty.
    dialog.FormShow();
    return dialog.exec() == mrOk ? mrOk : mrCancel;
}

} // namespace vantorly
