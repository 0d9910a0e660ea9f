/*
 * Shows jobs in an upper list and the item lines and documents of the selected job in tabs below
 * it. The master fetch gets the jobs of the chosen statuses; the two detail fetches get the lines
 * and documents for a whole set of job IDs, so that selecting another job just changes which of
 * them are shown. Totals, counts and the print action are worked out again after such a change.
 * Two flags record whether the detail fetches succeeded, and the print and move actions read them.
 * Actions that change data go through a dialog or a service call and then reload.
 */
#include "Jobs.Form.h"

#include "uDocumentColumns.h"
#include "uItemColumns.h"

#include "Doc.AddEditDelete.h"
#include "Jobs.AddEditDelete.h"
#include "Jobs.MoveSeveral.h"
#include "uDocumentActions.h"
#include "uActions.h"
#include "uApplication.h"
#include "uJobCardPrint.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uProgramState.h"
#include "uScanInput.h"
#include "uServiceAccess.h"
#include "uTotalsPanel.h"
#include "uVirtualList.h"

#include "Display.h"
#include "TimeStamp.h"

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>

#include <algorithm>
#include <memory>

namespace vantorly {

namespace {
std::string_view statusName(TJobStatus s) {
    // The cast turns a negative value into a very large one, so a single comparison covers both
    // ends of the range. A status outside the table gives an empty name instead of reading past
    // the names.
    return unsigned(s) < JobStatusNames.size() ? JobStatusNames[unsigned(s)] : std::string_view();
}
} // namespace

// ---- column tables -----------------------------------------------------------

std::vector<TColumnDef<TOrmJob>> TJobsForm::JobColumns() {
    using R = TOrmJob;
    auto text = [](std::string R::*m) { return TextOf<R>(m); };
    auto str = [](std::string R::*m) { return CompareStringsOn<R>(m); };
    // Status sorts by its name and not by the number of the enum value. The created and edited
    // stamps compare by their stored values and the job dates through CompareDatesOn, so their
    // order does not depend on how the text is laid out.
    return {
        {"ID", 0, true, [](const R& r) { return std::to_string(r.ID); }, CompareNumbersOn<R>(&R::ID),
         IdValue<R>(&R::ID)},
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
         CompareNumbersOn<R>([](const R& r) { return r.CreatedOn.value; }),
         ServerStampValue<R>(&R::CreatedOn)},
        {"Edited By", 80, true, text(&R::EditedBy), str(&R::EditedBy)},
        {"Edited On", 120, true, [](const R& r) { return r.EditedOnText(); },
         CompareNumbersOn<R>([](const R& r) { return r.EditedOn.value; }), ServerStampValue<R>(&R::EditedOn)},
        {"Job Logged", 120, true, [](const R& r) { return StampText(r.JobLogged); },
         CompareDatesOn<R>([](const R& r) { return r.JobLogged.value; }), DateValue<R>(&R::JobLogged)},
        {"Job Started", 120, true, [](const R& r) { return StampText(r.JobStart); },
         CompareDatesOn<R>([](const R& r) { return r.JobStart.value; }), DateValue<R>(&R::JobStart)},
        {"Job Completed", 120, true, [](const R& r) { return StampText(r.JobDone); },
         CompareDatesOn<R>([](const R& r) { return r.JobDone.value; }), DateValue<R>(&R::JobDone)},
        {"Solution", 150, true, text(&R::Solution), str(&R::Solution)},
    };
}

std::vector<TColumnDef<TOrmJobItem>> TJobsForm::ItemColumns() {
    // The namespace prefix is needed: inside the class the bare name would find this member
    // function and hide the template of the same name.
    return vantorly::ItemColumns<TOrmJobItem>(&TOrmJobItem::JobID);
}

std::vector<TColumnDef<TOrmJobDoc>> TJobsForm::DocColumns() {
    return DocumentColumns<TOrmJobDoc>(QStringLiteral("Orig File Name"), QStringLiteral("Job ID"),
                                       &TOrmJobDoc::JobID);
}

std::optional<QColor> TJobsForm::vstJobsBeforeCellPaint(const TOrmJob& job) {
    // The colour starts out invalid, and the switch has no default. A status that matches none of
    // the four cases therefore leaves it invalid, and the row is not painted.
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

Currency TJobsForm::SubTotal() const { return pnl_Totals->Shown().subTotal.value_or(Currency()); }
// Like SubTotal, this reads back what the totals panel last showed, so it follows showTotals and
// not the job record. A figure the panel does not hold comes back as a default Currency.
Currency TJobsForm::VATAmount() const { return pnl_Totals->Shown().vat.value_or(Currency()); }
Currency TJobsForm::Total() const { return pnl_Totals->Shown().total.value_or(Currency()); }

// ---- creation and teardown ------------------------------------------------------

TJobsForm::TJobsForm(QWidget* parent, services::Session& session)
    : TMasterDetailView(parent, TRowWithoutRecord::ShowsNothing), session_(session),
      jobs_(this, {QStringLiteral("vstJobs"), QStringLiteral("vstJobs")}, JobColumns()),
      docs_(this, {QStringLiteral("vstDocs"), QStringLiteral("vstJobDocs")}, DocColumns(),
            &TOrmJobDoc::JobID),
      items_(this, {QStringLiteral("vstItems"), QStringLiteral("vstJobItems"), false}, ItemColumns(),
             &TOrmJobItem::JobID) {
    setObjectName(QStringLiteral("JobsForm"));
    // buildForm places these three trees in the splitter and the tabs, so they are set before it
    // runs. The actions likewise have to exist before the tool buttons and the popups take their
    // pointers.
    vstJobs = jobs_.Tree();
    vstDocs = docs_.Tree();
    vstItems = items_.Tree();
    buildActions();
    buildForm();
    // The popup's own workflow actions, so that the buttons follow what
    // enables or locks them there.
    AddToolButtons({act_JobStart, act_JobDone, act_JobInvoice, act_JobFinalise, act_JobMoveSeveral});

    jobs_.SetRowColour(vstJobsBeforeCellPaint);
    jobs_.onChange = [this](int node) { vstJobsChange(node); };
    jobs_.EditOnDoubleClick([this](TOrmJob& job) { editJob(job); });
    // The node is ignored because the handler opens the selected document, which lets the "Open
    // Doc" action share it.
    docs_.onDoubleClick = [this](int) { vstDocsNodeDblClick(); };
    // A scanned job card: its ID, then Enter, opens the job.
    ConnectScanInput(
        pnl_Filter, jobs_.List(),
        TScanInput<TOrmJob>{[](const TOrmJob& job) { return std::vector{std::to_string(job.ID)}; },
                            [this](TOrmJob& job) { editJob(job); }},
        this);
    SetPopup(jobs_, {pum_Jobs, {act_JobAdd, act_JobEdit, act_JobDelete}});
    // Return Item sends a single line to the service, so prepare enables the action for exactly
    // one selected row; with none or with three selected it is disabled.
    SetPopup(items_, {.menu = pum_Items,
                      .prepare = [this] { act_Item_Return->setEnabled(items_.SelectedCount() == 1); }});
    SetPopup(docs_, {pum_Docs, {act_DocAdd, act_DocOpen, act_DocDelete}});

    // The lambda reads statusSet_ at the time of the fetch, so SetStatusSet has to do no more than
    // store the new set and reload.
    SetMaster(
        jobs_, [this](auto& a) { return Need(session_.JobService).ListJobsByStatus(statusSet_, a); },
        QStringLiteral("Error retrieving Job"));
    AddDetail(
        docs_,
        [this](const TIDDynArray& ids, auto& a) {
            docsLoaded_ = false; // also when the call throws
            // The result is kept as well as returned. While the flag is false the print and move
            // actions pass null instead of the array, so that documents that were not fetched are
            // not taken for jobs without documents.
            return docsLoaded_ = Need(session_.JobDocService).ListDocs(ids, a);
        },
        QStringLiteral("Error retrieving Job Documents"));
    AddDetail(
        items_,
        [this](const TIDDynArray& ids, auto& a) {
            // Cleared first for the same reason as the documents' flag: after a good load and then
            // one that throws, an old true would vouch for lines that do not belong to the present
            // jobs.
            itemsLoaded_ = false;
            return itemsLoaded_ = Need(session_.JobItemService).ListJobItems(ids, a);
        },
        QStringLiteral("Error retrieving Job Item"));
    // Search All Fields also finds a job by its technician and by the serial
    // and model numbers of its item lines (fetched with the jobs).
    jobs_.List().SetSearchExtras([this]() -> TSearchExtras<TOrmJob> {
        // The index holds pointers into the record array of items_, so the returned function must
        // not be used once that array has been refilled. The shared pointer keeps the index itself
        // alive for all copies of that function.
        auto lines = std::make_shared<std::vector<const TOrmJobItem*>>();
        lines->reserve(items_.RecordArray().size());
        for (const TOrmJobItem& line : items_.RecordArray())
            lines->push_back(&line);
        const auto byJob = [](const TOrmJobItem* a, const TOrmJobItem* b) { return a->JobID < b->JobID; };
        // Sorting by job lets the lines of one job be found by binary search instead of a pass
        // over all lines for each job. The stable sort keeps a job's lines in their fetched order.
        std::stable_sort(lines->begin(), lines->end(), byJob);
        return [lines, byJob](const TOrmJob& job, TFoldedRows& out) {
            out.AddField(job.Technician);
            // A blank item serves as the search key; byJob looks at nothing but its JobID. With
            // lines of jobs 3, 7, 7 and 9, job 7 gets positions 1 up to but not including 3, so
            // two lines are added, and job 5 gets an empty range.
            TOrmJobItem key;
            key.JobID = job.ID;
            const auto [from, to] = std::equal_range(lines->begin(), lines->end(), &key, byJob);
            for (auto it = from; it != to; ++it) {
                out.AddField((*it)->SerialNo);
                out.AddField((*it)->ModelNo);
            }
        };
    });
    ShowJobItems(0); // totals at zero and the VAT caption before the first load
}

TJobsForm::~TJobsForm() = default;

void TJobsForm::buildActions() {
    act_JobAdd = MakeAction(this, "act_JobAdd", "&Add", &TJobsForm::act_JobAddExecute);
    act_JobEdit = MakeAction(this, "act_JobEdit", "&Edit", &TJobsForm::act_JobEditExecute);
    act_JobDelete = MakeAction(this, "act_JobDelete", "&Delete", &TJobsForm::act_JobDeleteExecute);
    act_JobStart = MakeAction(this, "act_JobStart", "Start Job", &TJobsForm::act_JobStartExecute);
    act_JobDone = MakeAction(this, "act_JobDone", "Complete Job", &TJobsForm::act_JobDoneExecute);
    act_JobInvoice = MakeAction(this, "act_JobInvoice", "Job Invoiced", &TJobsForm::act_JobInvoiceExecute);
    act_JobFinalise =
        MakeAction(this, "act_JobFinalise", "Job Finalised", &TJobsForm::act_JobFinaliseExecute);
    act_JobMoveSeveral =
        MakeAction(this, "act_JobMoveSeveral", "Move Several Jobs...", &TJobsForm::act_JobMoveSeveralExecute);
    act_JobCardPrint =
        MakeAction(this, "act_JobCardPrint", "Print Job Card", &TJobsForm::act_JobCardPrintExecute);
    // Nothing is selected yet. From here on updatePrintAction sets the state from the selection.
    act_JobCardPrint->setEnabled(false);
    act_DocAdd = MakeAction(this, "act_DocAdd", "Add Doc", &TJobsForm::act_DocAddExecute);
    act_DocDelete = MakeAction(this, "act_DocDelete", "Delete Doc", &TJobsForm::act_DocDeleteExecute);
    // Bound to the double-click handler, so both ways of opening a document behave alike.
    act_DocOpen = MakeAction(this, "act_DocOpen", "&Open Doc", &TJobsForm::vstDocsNodeDblClick);
    act_Item_Return = MakeAction(this, "act_Item_Return", "Return Item", &TJobsForm::act_Item_ReturnExecute);
    // Besides the popups' add and delete, these change jobs and their lines.
    for (QAction* a : {act_JobStart, act_JobDone, act_JobInvoice, act_JobFinalise, act_JobMoveSeveral,
                       act_Item_Return})
        MarkWrite(a);

    pum_Jobs = new QMenu(this);
    pum_Jobs->setObjectName(QStringLiteral("pum_Jobs"));
    pum_Jobs->addActions({act_JobAdd, act_JobEdit, act_JobDelete});
    pum_Jobs->addSeparator();
    pum_Jobs->addActions({act_JobStart, act_JobDone, act_JobInvoice, act_JobFinalise, act_JobMoveSeveral});
    pum_Jobs->addSeparator();
    pum_Jobs->addAction(act_JobCardPrint);
    pum_Docs = new QMenu(this);
    pum_Docs->setObjectName(QStringLiteral("pum_Docs"));
    pum_Docs->addActions({act_DocOpen, act_DocAdd, act_DocDelete});
    pum_Items = new QMenu(this);
    pum_Items->setObjectName(QStringLiteral("pum_Items"));
    AddRunner(pum_Items, act_Item_Return, "pum_ReturnItem");
}

void TJobsForm::buildForm() {
    spl_Jobs = new QSplitter(Qt::Vertical, this);
    spl_Jobs->setObjectName(QStringLiteral("spl_Jobs"));
    spl_Jobs->setHandleWidth(12);
    // Neither the job list nor the tabs can be dragged down to nothing.
    spl_Jobs->setChildrenCollapsible(false);
    spl_Jobs->addWidget(vstJobs);

    pc_JobDetails = new QTabWidget(spl_Jobs);
    pc_JobDetails->setObjectName(QStringLiteral("pc_JobDetails"));
    pnl_Totals = new TTotalsPanel;
    // These are the panel's own labels, reachable through the form as well; showTotals has the
    // panel fill them.
    lbl_SubTotal = pnl_Totals->lbl_SubTotal;
    lbl_VAT = pnl_Totals->lbl_VAT;
    lbl_Total = pnl_Totals->lbl_Total;
    lbl_VAT_Label = pnl_Totals->lbl_VAT_Label;
    AddListTab(pc_JobDetails, "ts_Items", QStringLiteral("Items"), vstItems, pnl_Totals);
    AddListTab(pc_JobDetails, "ts_Docs", QStringLiteral("Docs"), vstDocs);
    pc_JobDetails->setCurrentIndex(0);

    // The job list was added first and is widget 0, the tabs are widget 1. The stretch factors
    // rely on this order: extra height goes to the tabs, while the starting heights stand at 400
    // to 300.
    spl_Jobs->addWidget(pc_JobDetails);
    spl_Jobs->setStretchFactor(0, 0);
    spl_Jobs->setStretchFactor(1, 1);
    spl_Jobs->setSizes({400, 300});
    // One width for each status panel: 0 to 2 hold the counts that showCounts writes, and 3 holds
    // the job ID from vstJobsChange.
    BuildFrame(spl_Jobs, {200, 200, 200, 200});
}

// ---- loading -------------------------------------------------------------------

void TJobsForm::SetStatusSet(TJobStatusSet statusSet) {
    // The same set again causes no fetch.
    if (statusSet == statusSet_) return;
    statusSet_ = statusSet;
    Reload();
}

// ---- the lower lists follow the selected job --------------------------------------

void TJobsForm::vstJobsChange(int node) {
    // This runs for node -1 too, so that losing the selection also disables printing.
    updatePrintAction();
    // The panel keeps the last selected job's ID over a reload that no
    // longer lists it.
    if (MasterChange(node)) SetPanel(3, QStringLiteral("Job ID = %1").arg(CurrentID()));
}

void TJobsForm::MasterShown(TID) {
    // Everything here reads the present selection and the rows now shown below, so the ID passed
    // in is not needed.
    updatePrintAction();
    showTotals();
    showCounts();
}

void TJobsForm::ShowJobDocs(TID jobID) {
    docs_.ShowOwner(jobID);
    showCounts();
}

void TJobsForm::ShowJobItems(TID jobID) {
    // The lines of the new job must be showing before the totals are taken, because showTotals
    // adds up whatever the list shows at that moment.
    items_.ShowOwner(jobID);
    showTotals();
    showCounts();
}

void TJobsForm::showTotals() {
    TMoneySum subTotal;
    // Lines of 100.00 and 50.00 give a subtotal of 150.00. The panel receives this sum together
    // with the rate and fills in its labels from them. With no lines shown the sum stays as it was
    // created.
    items_.ForEachShown([&](const TOrmJobItem& item) { subTotal.Add(item.LineTotal()); });
    // The rate of the settings, not the job's own VAT field.
    pnl_Totals->ShowTotals(subTotal, ConfiguredVATRate());
}

void TJobsForm::updatePrintAction() { act_JobCardPrint->setEnabled(jobs_.SelectedRecord() != nullptr); }

void TJobsForm::showCounts() {
    // Jobs are counted with the rows a filter hides, the lower lists by their visible rows, since
    // those hold the records of other jobs too. With 40 jobs and 300 lines, 5 of them showing for
    // the selected job, the panels say 40 and 5.
    SetPanel(0, QStringLiteral("Job Records = %1").arg(vstJobs->NodeCount()));
    SetPanel(1, QStringLiteral("Item Records = %1").arg(vstItems->VisibleCount()));
    SetPanel(2, QStringLiteral("Doc Records = %1").arg(vstDocs->VisibleCount()));
}

// ---- menus -----------------------------------------------------------------------

void TJobsForm::vstJobsGetPopupMenu(const QPoint& globalPos) { ShowPopup(jobs_, globalPos); }
void TJobsForm::vstItemsGetPopupMenu(const QPoint& globalPos) { ShowPopup(items_, globalPos); }
void TJobsForm::vstDocsGetPopupMenu(const QPoint& globalPos) { ShowPopup(docs_, globalPos); }

// ---- actions -------------------------------------------------------------------

void TJobsForm::act_JobAddExecute() {
    if (TJob_AddEditDelete::Add(this, session_) == mrOk) Reload();
}

void TJobsForm::act_JobEditExecute() {
    if (TOrmJob* job = jobs_.SelectedOrSay(this)) editJob(*job);
}

void TJobsForm::editJob(TOrmJob& job) {
    // The dialog edits a copy; the listed job changes only with the reload
    // after the server accepted the change.
    if (TJob_AddEditDelete::Edit(job, this, session_) == mrOk) Reload();
}

void TJobsForm::act_JobDeleteExecute() {
    if (const TOrmJob* job = jobs_.SelectedOrSay(this))
        if (TJob_AddEditDelete::Delete(*job, this, session_) == mrOk) Reload();
}

// The four workflow actions share this function and differ in the service method they pass. Being
// a pointer to a member of the interface, it still reaches the override of the service in use.
void TJobsForm::runWorkflowStep(WorkflowStep step) {
    const TID id = jobs_.SelectedID();
    // Checked before the service is called, so that no step is sent for an ID that names no job.
    if (id <= 0) {
        ShowMessage(QStringLiteral("No job selected"), this);
        return;
    }
    // The parentheses around the member access are required, because a call binds tighter than the
    // .* operator. The list reloads when CallService reports success; otherwise it keeps the rows
    // it has.
    if (CallService([&] { return (Need(session_.JobService).*step)(id, CurrentUserName(session_)); },
                    QStringLiteral("Error updating job"), this))
        Reload();
}

void TJobsForm::act_JobStartExecute() { runWorkflowStep(&IJobService::StartJob); }
void TJobsForm::act_JobDoneExecute() { runWorkflowStep(&IJobService::FinishJob); }
void TJobsForm::act_JobInvoiceExecute() { runWorkflowStep(&IJobService::InvoiceJob); }
void TJobsForm::act_JobFinaliseExecute() { runWorkflowStep(&IJobService::FinaliseJob); }

// One step for several of the listed jobs: one reload after all the calls,
// then the summary of what could not move. An ended session goes on to the
// error handler, which reloads once the user has logged in again.
void TJobsForm::act_JobMoveSeveralExecute() {
    const TMoveOutcome outcome =
        TJobs_MoveSeveral::Execute(jobs_.RecordArray(), itemsLoaded_ ? &items_.RecordArray() : nullptr,
                                   docsLoaded_ ? &docs_.RecordArray() : nullptr, this, session_);
    // With no job tried nothing can have changed, so there is no reload. With an error the reload
    // is left out here as well, but the summary is still shown.
    if (outcome.tried > 0 && !outcome.error) Reload();
    if (!outcome.summary.isEmpty()) ShowMessage(outcome.summary, this);
    // This has to stay last: it leaves the function, and an earlier rethrow would lose the summary
    // of the jobs already tried.
    if (outcome.error) std::rethrow_exception(outcome.error);
}

// The card of the selected job, from the job, items and documents the view
// holds; what the last reload did not get is fetched for this job.
void TJobsForm::act_JobCardPrintExecute() {
    if (const TOrmJob* job = jobs_.SelectedOrSay(this))
        PreviewJobCards({job}, itemsLoaded_ ? &items_.RecordArray() : nullptr,
                        docsLoaded_ ? &docs_.RecordArray() : nullptr, session_, this);
}

// The selected job's ID, 0 when none: what the server does with owner 0 is
// its own rule.
void TJobsForm::act_DocAddExecute() {
    if (TJob_Doc_AddEditDelete::Add(jobs_.SelectedID(), this, session_) == mrOk) Reload();
}

void TJobsForm::act_DocDeleteExecute() {
    // With no document selected this does nothing and shows no message, unlike the job actions,
    // which go through SelectedOrSay.
    if (const TOrmJobDoc* doc = docs_.SelectedRecord())
        if (TJob_Doc_AddEditDelete::Delete(*doc, this, session_) == mrOk) Reload();
}

void TJobsForm::vstDocsNodeDblClick() {
    OpenNamedDocument(TDocOwnerKind::Job, docs_.SelectedRecord(), this, session_);
}

void TJobsForm::act_Item_ReturnExecute() {
    const TOrmJobItem* item = items_.SelectedRecord();
    if (!item) {
        ShowMessage(QStringLiteral("Please select an item first"), this);
        return;
    }
    // The whole item record goes to the service. After a success the reload fetches jobs, lines
    // and documents again, so the totals follow the return without being adjusted here.
    if (CallService([&] { return Need(session_.JobItemService).ReturnJobItem(*item); },
                    QStringLiteral("Item return failed"), this))
        Reload();
}

} // namespace vantorly
