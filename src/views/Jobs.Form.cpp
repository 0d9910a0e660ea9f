#include "Jobs.Form.h"

#include "Jobs.AddEditDelete.h"
#include "uApplication.h"
#include "uColChooser.h"
#include "uConfig.h"
#include "uFilterStrip.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uProgramState.h"
#include "uResources.h"
#include "uServiceAccess.h"
#include "uVirtualList.h"

#include "Display.h"
#include "TimeStamp.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vantorly {

namespace {
const Currency DefaultVATRate = Currency::fromRaw(15 * Currency::Scale);

Currency VATRate() {
    const TConfig* config = Config();
    return config ? config->VAT : DefaultVATRate;
}

std::string_view statusName(TJobStatus s) {
    return unsigned(s) < JobStatusNames.size() ? JobStatusNames[unsigned(s)] : std::string_view();
}

QIcon sortPicture(int index) { return Resources().il_SortIcons.icon(index); }
} // namespace

// ---- column tables -----------------------------------------------------------

std::vector<TColumnDef<TOrmJob>> TJobsForm::JobColumns() {
    using R = TOrmJob;
    auto text = [](std::string R::*m) { return TextOf<R>(m); };
    auto str = [](std::string R::*m) { return CompareStringsOn<R>(m); };
    return {
        {"ID", 0, true, [](const R& r) { return std::to_string(r.ID); }, CompareNumbersOn<R>(&R::ID)},
        {"Status", 70, true, [](const R& r) { return r.StatusText(); },
         CompareStringsOn<R>([](const R& r) { return statusName(r.JobStatus); })},
        {"Fault Description", 200, true, text(&R::FaultDescr), str(&R::FaultDescr)},
        {"Account No", 80, true, text(&R::AccNo), str(&R::AccNo)},
        {"Name", 150, true, text(&R::FirstName), str(&R::FirstName)},
        {"Surname", 150, true, text(&R::Surname), str(&R::Surname)},
        {"Company", 150, true, text(&R::Company), str(&R::Company)},
        {"Vat No", 80, true, text(&R::VatNo), str(&R::VatNo)},
        {"Email", 120, true, text(&R::Email), str(&R::Email)},
        {"Address", 150, true, text(&R::Address), str(&R::Address)},
        {"Cell No", 80, true, text(&R::CellNo), str(&R::CellNo)},
        {"Notes", 250, true, text(&R::Notes), str(&R::Notes)},
        {"Created By", 80, true, text(&R::CreatedBy), str(&R::CreatedBy)},
        {"Created On", 120, true, [](const R& r) { return r.CreatedOnText(); },
         CompareNumbersOn<R>([](const R& r) { return r.CreatedOn.value; })},
        {"Edited By", 80, true, text(&R::EditedBy), str(&R::EditedBy)},
        {"Edited On", 120, true, [](const R& r) { return r.EditedOnText(); },
         CompareNumbersOn<R>([](const R& r) { return r.EditedOn.value; })},
        {"Job Logged", 120, true, [](const R& r) { return StampText(r.JobLogged); },
         CompareDatesOn<R>([](const R& r) { return r.JobLogged.value; })},
        {"Job Started", 120, true, [](const R& r) { return StampText(r.JobStart); },
         CompareDatesOn<R>([](const R& r) { return r.JobStart.value; })},
        {"Job Completed", 120, true, [](const R& r) { return StampText(r.JobDone); },
         CompareDatesOn<R>([](const R& r) { return r.JobDone.value; })},
        {"Solution", 150, true, text(&R::Solution), str(&R::Solution)},
    };
}

std::vector<TColumnDef<TOrmJobItem>> TJobsForm::ItemColumns() {
    using R = TOrmJobItem;
    auto text = [](std::string R::*m) { return TextOf<R>(m); };
    return {
        {"ID", 0, true, [](const R& r) { return std::to_string(r.ID); }, {}},
        {"Model No", 100, true, text(&R::ModelNo), {}},
        {"Description", 250, true, text(&R::Description), {}},
        {"Manufacturer", 100, true, text(&R::Manufact), {}},
        {"Serial No", 90, true, text(&R::SerialNo), {}},
        {"Quant", 60, true, [](const R& r) { return GeneralNumberText(r.Quantity); }, {}},
        {"Price", 100, true, [](const R& r) { return r.SalePriceText(); }, {}},
        {"Line Total", 100, true, [](const R& r) { return r.LineTotalText(); }, {}},
        {"Notes", 150, true, text(&R::Notes), {}},
        {"Created By", 80, true, text(&R::CreatedBy), {}},
        {"Created On", 120, true, [](const R& r) { return r.CreatedOnText(); }, {}},
        {"Edited By", 80, true, text(&R::EditedBy), {}},
        {"Edited On", 120, true, [](const R& r) { return r.EditedOnText(); }, {}},
        {"Job ID", 70, false, DecimalOf<R>(&R::JobID), {}},
        {"Stock ID", 70, false, DecimalOf<R>(&R::StockID), {}},
    };
}

std::vector<TColumnDef<TOrmJobDoc>> TJobsForm::DocColumns() {
    using R = TOrmJobDoc;
    auto text = [](std::string R::*m) { return TextOf<R>(m); };
    auto str = [](std::string R::*m) { return CompareStringsOn<R>(m); };
    return {
        {"ID", 0, true, [](const R& r) { return std::to_string(r.ID); }, CompareNumbersOn<R>(&R::ID)},
        {"Doc Type", 120, true, text(&R::DocType), str(&R::DocType)},
        {"Orig File Name", 250, true, text(&R::FileName), str(&R::FileName)},
        {"File Size", 100, true, DecimalOf<R>(&R::FileSize), CompareNumbersOn<R>(&R::FileSize)},
        {"File Date", 130, true, [](const R& r) { return r.FileDateText(); },
         CompareStringsOn<R>([](const R& r) { return r.FileDateText(); })},
        {"Notes", 250, true, text(&R::Notes), str(&R::Notes)},
        {"Created By", 80, true, text(&R::CreatedBy), str(&R::CreatedBy)},
        {"Created On", 120, true, [](const R& r) { return r.CreatedOnText(); },
         CompareStringsOn<R>([](const R& r) { return r.CreatedOnText(); })},
        {"Edited By", 80, true, text(&R::EditedBy), str(&R::EditedBy)},
        {"Edited On", 120, true, [](const R& r) { return r.EditedOnText(); },
         CompareStringsOn<R>([](const R& r) { return r.EditedOnText(); })},
        {"Job ID", 0, false, DecimalOf<R>(&R::JobID), CompareNumbersOn<R>(&R::JobID)},
        {"Checksum", 0, false, text(&R::CheckSum), str(&R::CheckSum)},
        {"File Ext", 0, false, text(&R::FileExt), str(&R::FileExt)},
    };
}

std::optional<QColor> TJobsForm::vstJobsBeforeCellPaint(const TOrmJob& job) {
    QColor c;
    switch (job.JobStatus) {
    case jsActive:
        c = RowColourRed;
        break;
    case jsCompleted:
        c = RowColourBlue;
        break;
    case jsInvoiced:
        c = RowColourGreen;
        break;
    case jsFinalised:
        c = RowColourGrey;
        break;
    }
    if (!c.isValid()) return std::nullopt; // colours not set yet (no main window)
    return c;
}

// ---- money -------------------------------------------------------------------

Currency TJobsForm::VATOf(Currency subTotal, Currency ratePercent) {
    // The Currency product: raw x raw / 10000, truncated toward zero.
    const __int128 product = __int128(ratePercent.raw()) * subTotal.raw() / Currency::Scale;
    // Divided by 100, rounded to four decimals with ties to the even digit.
    __int128 q = product / 100;
    const __int128 rem = product % 100;
    const __int128 absRem = rem < 0 ? -rem : rem;
    if (absRem > 50 || (absRem == 50 && (q % 2) != 0)) q += rem < 0 ? -1 : 1;
    return Currency::fromRaw(std::int64_t(q));
}

QString TJobsForm::VATCaption(Currency ratePercent) {
    return QStringLiteral("VAT (%1%)")
        .arg(QString::fromStdString(GeneralNumberText(double(ratePercent.raw()) / Currency::Scale)));
}

// ---- creation and teardown ------------------------------------------------------

TJobsForm::TJobsForm(QWidget* parent, services::Session& session) : TViewForm(parent), session_(session) {
    setObjectName(QStringLiteral("JobsForm"));
    FormCreate();
}

void TJobsForm::FormCreate() {
    statusSet_ = DefaultStatusSet;
    rememberedJobID_ = currentJobID_ = 0;
    buildActions();
    buildForm();
    jobList_ = std::make_unique<TRecordList<TOrmJob>>(vstJobs, JobColumns());
    itemList_ = std::make_unique<TRecordList<TOrmJobItem>>(vstItems, ItemColumns());
    docList_ = std::make_unique<TRecordList<TOrmJobDoc>>(vstDocs, DocColumns());
    vstJobs->headerImages = sortPicture;
    vstDocs->headerImages = sortPicture;
    vstJobs->onRowColour = [](void* r) { return vstJobsBeforeCellPaint(*static_cast<TOrmJob*>(r)); };

    connect(vstJobs, &TVirtualList::HeaderClick, this, &TJobsForm::vstJobsHeaderClick);
    connect(vstJobs, &TVirtualList::Change, this, &TJobsForm::vstJobsChange);
    connect(vstJobs, &TVirtualList::GetPopupMenu, this, &TJobsForm::vstJobsGetPopupMenu);
    connect(vstJobs, &TVirtualList::NodeDblClick, this, &TJobsForm::vstJobsNodeDblClick);
    connect(vstItems, &TVirtualList::HeaderClick, this, &TJobsForm::vstItemsHeaderClick);
    connect(vstItems, &TVirtualList::GetPopupMenu, this, &TJobsForm::vstItemsGetPopupMenu);
    connect(vstDocs, &TVirtualList::HeaderClick, this, &TJobsForm::vstDocsHeaderClick);
    connect(vstDocs, &TVirtualList::GetPopupMenu, this, &TJobsForm::vstDocsGetPopupMenu);
    connect(vstDocs, &TVirtualList::NodeDblClick, this, &TJobsForm::vstDocsNodeDblClick);
    connect(pnl_Filter->edt_Filter, &QLineEdit::textChanged, this,
            [this] { Guarded([this] { edt_FilterChange(); }); });
    connect(pnl_Filter->btn_FilterClear, &QPushButton::clicked, this,
            [this] { Guarded([this] { btn_FilterClearClick(); }); });

    if (const TConfig* config = Config()) {
        // A layout file that cannot be read is reported; its list keeps the
        // designed columns and the view is still created.
        Guarded([&] { config->LoadLayout(*vstJobs, QStringLiteral("vstJobs")); });
        Guarded([&] { config->LoadLayout(*vstDocs, QStringLiteral("vstJobDocs")); });
        Guarded([&] { config->LoadLayout(*vstItems, QStringLiteral("vstJobItems")); });
    }
    ShowJobItems(0); // totals at zero and the VAT caption before the first load
}

TJobsForm::~TJobsForm() {
    // The lists are emptied, and stop asking for text, before the records go.
    for (TVirtualList* list : {vstJobs, vstItems, vstDocs}) {
        list->Clear();
        list->onGetText = nullptr;
        list->onRowColour = nullptr;
    }
}

void TJobsForm::SaveLayouts() {
    TConfig* config = Config();
    if (!config) return;
    // Each list on its own: one failed save must not keep the others from theirs.
    Guarded([&] { config->SaveLayout(*vstJobs, QStringLiteral("vstJobs")); });
    Guarded([&] { config->SaveLayout(*vstDocs, QStringLiteral("vstJobDocs")); });
    Guarded([&] { config->SaveLayout(*vstItems, QStringLiteral("vstJobItems")); });
}

void TJobsForm::buildActions() {
    auto action = [this](QAction*& a, const char* name, const QString& caption,
                         void (TJobsForm::*handler)()) {
        a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        addAction(a);
        if (handler)
            connect(a, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    action(act_JobAdd, "act_JobAdd", "&Add", &TJobsForm::act_JobAddExecute);
    action(act_JobEdit, "act_JobEdit", "&Edit", &TJobsForm::act_JobEditExecute);
    action(act_JobDelete, "act_JobDelete", "&Delete", &TJobsForm::act_JobDeleteExecute);
    action(act_JobStart, "act_JobStart", "Start Job", &TJobsForm::act_JobStartExecute);
    action(act_JobDone, "act_JobDone", "Complete Job", &TJobsForm::act_JobDoneExecute);
    action(act_JobInvoice, "act_JobInvoice", "Job Invoiced", &TJobsForm::act_JobInvoiceExecute);
    action(act_JobFinalise, "act_JobFinalise", "Job Finalised", &TJobsForm::act_JobFinaliseExecute);
    action(act_JobCardPrint, "act_JobCardPrint", "Print Job Card", nullptr); // no job card yet
    // Attaching and deleting documents come with the document dialogs.
    action(act_DocAdd, "act_DocAdd", "Add Doc", nullptr);
    action(act_DocDelete, "act_DocDelete", "Delete Doc", nullptr);
    act_DocAdd->setEnabled(false);
    act_DocDelete->setEnabled(false);
    action(act_Item_Return, "act_Item_Return", "Return Item", &TJobsForm::act_Item_ReturnExecute);

    pum_Jobs = new QMenu(this);
    pum_Jobs->setObjectName(QStringLiteral("pum_Jobs"));
    pum_Jobs->addAction(act_JobAdd);
    pum_Jobs->addAction(act_JobEdit);
    pum_Jobs->addAction(act_JobDelete);
    pum_Jobs->addSeparator();
    pum_Jobs->addAction(act_JobStart);
    pum_Jobs->addAction(act_JobDone);
    pum_Jobs->addAction(act_JobInvoice);
    pum_Jobs->addAction(act_JobFinalise);
    pum_Jobs->addSeparator();
    pum_Jobs->addAction(act_JobCardPrint);

    pum_Docs = new QMenu(this);
    pum_Docs->setObjectName(QStringLiteral("pum_Docs"));
    pum_Docs->addAction(act_DocAdd);
    pum_Docs->addAction(act_DocDelete);

    pum_Items = new QMenu(this);
    pum_Items->setObjectName(QStringLiteral("pum_Items"));
    auto* returnItem = pum_Items->addAction(act_Item_Return->text());
    returnItem->setObjectName(QStringLiteral("pum_ReturnItem"));
    connect(returnItem, &QAction::triggered, act_Item_Return, &QAction::trigger);
    connect(act_Item_Return, &QAction::changed, returnItem,
            [this, returnItem] { returnItem->setEnabled(act_Item_Return->isEnabled()); });
}

void TJobsForm::buildForm() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnl_Filter = new TFilterStrip(this);
    layout->addWidget(pnl_Filter);

    spl_Jobs = new QSplitter(Qt::Vertical, this);
    spl_Jobs->setObjectName(QStringLiteral("spl_Jobs"));
    spl_Jobs->setHandleWidth(12);
    spl_Jobs->setChildrenCollapsible(false);
    vstJobs = new TVirtualList(spl_Jobs);
    vstJobs->setObjectName(QStringLiteral("vstJobs"));
    spl_Jobs->addWidget(vstJobs);

    pc_JobDetails = new QTabWidget(spl_Jobs);
    pc_JobDetails->setObjectName(QStringLiteral("pc_JobDetails"));
    auto* itemsTab = new QWidget;
    itemsTab->setObjectName(QStringLiteral("ts_Items"));
    auto* itemsLayout = new QHBoxLayout(itemsTab);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    vstItems = new TVirtualList(itemsTab);
    vstItems->setObjectName(QStringLiteral("vstItems"));
    itemsLayout->addWidget(vstItems, 1);

    auto* totals = new QWidget(itemsTab);
    totals->setObjectName(QStringLiteral("pnl_Totals"));
    totals->setFixedWidth(222);
    auto* grid = new QGridLayout(totals);
    grid->setContentsMargins(8, 8, 8, 8);
    auto caption = [totals](const char* name, const QString& text) {
        auto* l = new QLabel(text, totals);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto value = [totals](QLabel*& l, const char* name) {
        l = new QLabel(totals);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    grid->addWidget(caption("lbl_SubTotal_Label", "Sub-Total"), 0, 0);
    grid->addWidget(value(lbl_SubTotal, "lbl_SubTotal"), 0, 1);
    lbl_VAT_Label = caption("lbl_VAT_Label", "VAT");
    grid->addWidget(lbl_VAT_Label, 1, 0);
    grid->addWidget(value(lbl_VAT, "lbl_VAT"), 1, 1);
    grid->addWidget(caption("lbl_Total_Label", "Total"), 2, 0);
    grid->addWidget(value(lbl_Total, "lbl_Total"), 2, 1);
    grid->setRowStretch(3, 1);
    itemsLayout->addWidget(totals);
    pc_JobDetails->addTab(itemsTab, QStringLiteral("Items"));

    auto* docsTab = new QWidget;
    docsTab->setObjectName(QStringLiteral("ts_Docs"));
    auto* docsLayout = new QVBoxLayout(docsTab);
    docsLayout->setContentsMargins(0, 0, 0, 0);
    vstDocs = new TVirtualList(docsTab);
    vstDocs->setObjectName(QStringLiteral("vstDocs"));
    docsLayout->addWidget(vstDocs);
    pc_JobDetails->addTab(docsTab, QStringLiteral("Docs"));
    pc_JobDetails->setCurrentIndex(0);

    spl_Jobs->addWidget(pc_JobDetails);
    spl_Jobs->setStretchFactor(0, 0);
    spl_Jobs->setStretchFactor(1, 1);
    spl_Jobs->setSizes({400, 300});
    layout->addWidget(spl_Jobs, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(StatusBar1);
        panels_[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        panels_[i]->setFixedWidth(200);
        StatusBar1->addWidget(panels_[i]);
    }
    layout->addWidget(StatusBar1);
}

// ---- loading -------------------------------------------------------------------

void TJobsForm::Reload() {
    TWaitCursor wait;
    // 1. Empty the lists before any of their records is released.
    jobList_->Clear();
    docList_->Clear();
    itemList_->Clear();

    // 2. Jobs. The arrays give their memory back before the next answer
    // arrives: otherwise the old and the new records of a large list would
    // be held at the same time.
    TOrmJobObjArray().swap(jobs_);
    TIDDynArray().swap(jobIDs_);
    if (!Need(session_.JobService).ListJobsByStatus(statusSet_, jobs_)) {
        jobs_.clear();
        ShowMessage(QStringLiteral("Error retrieving Job"), this);
    } else {
        jobIDs_.reserve(jobs_.size());
        for (const TOrmJob& j : jobs_)
            jobIDs_.push_back(j.ID);
    }
    // 3. Documents of all listed jobs.
    TOrmJobDocObjArray().swap(docs_);
    if (!Need(session_.JobDocService).ListDocs(jobIDs_, docs_)) {
        docs_.clear();
        ShowMessage(QStringLiteral("Error retrieving Job Documents"), this);
    }
    // 4. Items of all listed jobs.
    TOrmJobItemObjArray().swap(items_);
    if (!Need(session_.JobItemService).ListJobItems(jobIDs_, items_)) {
        items_.clear();
        ShowMessage(QStringLiteral("Error retrieving Job Item"), this);
    }
    // 5. Rows in server order; the sort state and its pictures stay.
    jobList_->Fill(jobs_);
    docList_->Fill(docs_);
    itemList_->Fill(items_);
    // 6.-8.
    ApplyFilter(pnl_Filter->FilterText());
    RestoreSelection();
    ShowJobDocs(rememberedJobID_);
    ShowJobItems(rememberedJobID_);
}

void TJobsForm::SetStatusSet(TJobStatusSet statusSet) {
    if (statusSet == statusSet_) return;
    statusSet_ = statusSet;
    Reload();
}

void TJobsForm::ApplyFilter(const std::string& upperText) { jobList_->ApplyFilter(upperText); }

void TJobsForm::RestoreSelection() { jobList_->RestoreSelection(rememberedJobID_, currentJobID_); }

void TJobsForm::edt_FilterChange() { ApplyFilter(pnl_Filter->FilterText()); }

void TJobsForm::btn_FilterClearClick() {
    pnl_Filter->edt_Filter->setText(QString()); // fires edt_FilterChange itself
    ApplyFilter(pnl_Filter->FilterText());
}

// ---- the lower lists follow the selected job --------------------------------------

void TJobsForm::vstJobsChange(int node) {
    if (node < 0) return;
    const TOrmJob* job = jobList_->Record(node);
    const TID id = job ? job->ID : 0;
    rememberedJobID_ = currentJobID_ = id;
    setPanel(3, QStringLiteral("Job ID = %1").arg(id));
    ShowJobDocs(id);
    ShowJobItems(id);
}

namespace {
// A list that shows no row keeps no selection either: a row of another job,
// hidden but still selected, would otherwise be what "Return Item" acts on.
void selectFirstVisible(TVirtualList* list) {
    if (list->VisibleCount() == 0) {
        list->ClearSelectionNodes();
        return;
    }
    for (int i = 0; i < list->NodeCount(); ++i)
        if (!list->NodeAt(i).filtered) {
            list->ClearSelectionNodes();
            list->SetFocusedNode(i);
            list->SelectNode(i);
            return;
        }
}
} // namespace

void TJobsForm::ShowJobDocs(TID jobID) {
    vstDocs->BeginUpdate();
    for (int i = 0; i < vstDocs->NodeCount(); ++i) {
        if (jobID == 0) {
            vstDocs->SetFiltered(i, true);
            continue;
        }
        if (const TOrmJobDoc* d = docList_->Record(i)) vstDocs->SetFiltered(i, d->JobID != jobID);
    }
    vstDocs->EndUpdate();
    selectFirstVisible(vstDocs);
    showCounts();
}

void TJobsForm::ShowJobItems(TID jobID) {
    std::int64_t subTotal = 0;
    vstItems->BeginUpdate();
    for (int i = 0; i < vstItems->NodeCount(); ++i) {
        const TOrmJobItem* item = itemList_->Record(i);
        if (jobID != 0 && !item) continue;
        const bool mine = jobID != 0 && item->JobID == jobID;
        vstItems->SetFiltered(i, !mine);
        if (mine) subTotal += item->LineTotal().raw();
    }
    vstItems->EndUpdate();
    selectFirstVisible(vstItems);

    const Currency rate = VATRate();
    subTotal_ = Currency::fromRaw(subTotal);
    vatAmount_ = VATOf(subTotal_, rate);
    total_ = Currency::fromRaw(subTotal_.raw() + vatAmount_.raw());
    lbl_SubTotal->setText(QString::fromStdString(MoneyText(subTotal_)));
    lbl_VAT->setText(QString::fromStdString(MoneyText(vatAmount_)));
    lbl_Total->setText(QString::fromStdString(MoneyText(total_)));
    lbl_VAT_Label->setText(VATCaption(rate));
    showCounts();
}

void TJobsForm::showCounts() {
    setPanel(0, QStringLiteral("Job Records = %1").arg(vstJobs->NodeCount()));
    setPanel(1, QStringLiteral("Item Records = %1").arg(vstItems->VisibleCount()));
    setPanel(2, QStringLiteral("Doc Records = %1").arg(vstDocs->VisibleCount()));
}

void TJobsForm::setPanel(int panel, const QString& text) { panels_[panel]->setText(text); }

QString TJobsForm::PanelText(int panel) const {
    return panel >= 0 && panel < 4 ? panels_[panel]->text() : QString();
}

// ---- headers, menus, double clicks --------------------------------------------------

void TJobsForm::vstJobsHeaderClick(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    Guarded([&] {
        jobList_->HeaderClick(column, button, modifiers, [this](int c) { TColChooser::Execute(vstJobs, c); });
    });
}

void TJobsForm::vstItemsHeaderClick(int column, Qt::MouseButton button, Qt::KeyboardModifiers) {
    // The item list is not sorted; its header only opens the column chooser.
    if (column >= 0 && button == Qt::RightButton) Guarded([&] { TColChooser::Execute(vstItems, column); });
}

void TJobsForm::vstDocsHeaderClick(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    Guarded([&] {
        docList_->HeaderClick(column, button, modifiers, [this](int c) { TColChooser::Execute(vstDocs, c); });
    });
}

void TJobsForm::popup(QMenu* menu, const QPoint& globalPos) { menu->popup(globalPos); }

void TJobsForm::vstJobsGetPopupMenu(const QPoint& globalPos) {
    act_JobAdd->setEnabled(true);
    const bool one = vstJobs->SelectedCount() == 1;
    act_JobEdit->setEnabled(one);
    act_JobDelete->setEnabled(one);
    popup(pum_Jobs, globalPos);
}

void TJobsForm::vstItemsGetPopupMenu(const QPoint& globalPos) {
    act_Item_Return->setEnabled(vstItems->SelectedCount() == 1);
    popup(pum_Items, globalPos);
}

void TJobsForm::vstDocsGetPopupMenu(const QPoint& globalPos) {
    // "Add Doc" and "Delete Doc" stay disabled until the document dialogs exist.
    popup(pum_Docs, globalPos);
}

void TJobsForm::vstJobsNodeDblClick(int) { act_JobEdit->trigger(); }

void TJobsForm::vstDocsNodeDblClick(int) {
    // Opening a document comes with document viewing.
}

// ---- actions -------------------------------------------------------------------

void TJobsForm::act_JobAddExecute() {
    if (TJob_AddEditDelete::Add(this, session_) == mrOk) Reload();
}

void TJobsForm::act_JobEditExecute() {
    TOrmJob* job = jobList_->SelectedRecord();
    if (!job) {
        ShowMessage(QStringLiteral("Please select a record first"), this);
        return;
    }
    const int result = TJob_AddEditDelete::Edit(*job, this, session_);
    if (result == mrOk) {
        Reload();
        return;
    }
    // A failed update followed by Cancel leaves the typed values in the record.
    jobList_->RecordChanged(job);
}

void TJobsForm::act_JobDeleteExecute() {
    const TOrmJob* job = jobList_->SelectedRecord();
    if (!job) {
        ShowMessage(QStringLiteral("Please select a record first"), this);
        return;
    }
    if (TJob_AddEditDelete::Delete(*job, this, session_) == mrOk) Reload();
}

void TJobsForm::runWorkflowStep(WorkflowStep step) {
    const TID id = jobList_->SelectedID();
    if (id <= 0) {
        ShowMessage(QStringLiteral("No job selected"), this);
        return;
    }
    bool ok = false;
    {
        TWaitCursor wait;
        ok = (Need(session_.JobService).*step)(id, CurrentUserName(session_));
    }
    if (ok)
        Reload();
    else
        ShowMessage(QStringLiteral("Error updating job"), this);
}

void TJobsForm::act_JobStartExecute() { runWorkflowStep(&IJobService::StartJob); }
void TJobsForm::act_JobDoneExecute() { runWorkflowStep(&IJobService::FinishJob); }
void TJobsForm::act_JobInvoiceExecute() { runWorkflowStep(&IJobService::InvoiceJob); }
void TJobsForm::act_JobFinaliseExecute() { runWorkflowStep(&IJobService::FinaliseJob); }

void TJobsForm::act_Item_ReturnExecute() {
    const TOrmJobItem* item = itemList_->SelectedRecord();
    if (!item) {
        ShowMessage(QStringLiteral("Please select an item first"), this);
        return;
    }
    bool ok = false;
    {
        TWaitCursor wait;
        ok = Need(session_.JobItemService).ReturnJobItem(*item);
    }
    if (ok)
        Reload();
    else
        ShowMessage(QStringLiteral("Item return failed"), this);
}

} // namespace vantorly
