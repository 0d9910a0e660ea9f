#pragma once
// The "Jobs" tab: the job board. The job list on top; for the selected job its
// line items with the money totals and its documents below; a status bar with
// the counts and the current job.
#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#include "uMasterDetail.h"
#endif

#include <QColor>

#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;

namespace vantorly {

// A forward declaration is enough while the class holds only a pointer; code that reads pnl_Totals
// needs the panel's own header.
class TTotalsPanel;

class TJobsForm : public TMasterDetailView<TOrmJob> {
    Q_OBJECT
public:
    // Being inline, the constant is one object for every source file that includes this header.
    // statusSet_ starts as a copy of it.
    static inline const TJobStatusSet DefaultStatusSet{jsActive, jsCompleted, jsInvoiced};

    // The default session is looked up at each call that leaves the argument out, not once for the
    // program.
    explicit TJobsForm(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    ~TJobsForm() override;

    // ---- what the main window calls --------------------------------------
    void SetStatusSet(TJobStatusSet statusSet);
    // Forwards to SetStatusSet, so a caller that knows only the base class takes the same path as
    // one that holds a TJobsForm.
    void SetJobStatusSet(TJobStatusSet statusSet) override { SetStatusSet(statusSet); }

    // ---- view operations -------------------------------------------------
    // The documents, or the items and their totals, of one job (none for 0),
    // without a server call.
    void ShowJobDocs(TID jobID);
    void ShowJobItems(TID jobID);

    TJobStatusSet StatusSet() const { return statusSet_; }
    TID RememberedJobID() const { return RememberedID(); }
    TID CurrentJobID() const { return CurrentID(); }
    TRecordList<TOrmJob>& JobList() { return jobs_.List(); }
    TRecordList<TOrmJobItem>& ItemList() { return items_.List(); }
    TRecordList<TOrmJobDoc>& DocList() { return docs_.List(); }
    // The amounts shown; zero where the label shows that it is out of range.
    Currency SubTotal() const;
    Currency VATAmount() const;
    Currency Total() const;

    // ---- column tables ---------------------------------------------------
    static std::vector<TColumnDef<TOrmJob>> JobColumns();
    static std::vector<TColumnDef<TOrmJobItem>> ItemColumns();
    static std::vector<TColumnDef<TOrmJobDoc>> DocColumns();
    static std::optional<QColor> vstJobsBeforeCellPaint(const TOrmJob& job);

    // ---- event handlers --------------------------------------------------
    void vstJobsChange(int node);
    void vstJobsGetPopupMenu(const QPoint& globalPos);
    void vstItemsGetPopupMenu(const QPoint& globalPos);
    void vstDocsGetPopupMenu(const QPoint& globalPos);
    void vstDocsNodeDblClick();

    void act_JobAddExecute();
    void act_JobEditExecute();
    void act_JobDeleteExecute();
    void act_JobStartExecute();
    void act_JobDoneExecute();
    void act_JobInvoiceExecute();
    void act_JobFinaliseExecute();
    void act_JobMoveSeveralExecute();
    void act_JobCardPrintExecute();
    void act_Item_ReturnExecute();
    void act_DocAddExecute();
    void act_DocDeleteExecute();

    // ---- widgets (object names as in the form) ---------------------------
    TVirtualList* vstJobs = nullptr;
    TVirtualList* vstItems = nullptr;
    TVirtualList* vstDocs = nullptr;
    QSplitter* spl_Jobs = nullptr;
    QTabWidget* pc_JobDetails = nullptr;
    TTotalsPanel* pnl_Totals = nullptr;
    QLabel* lbl_SubTotal = nullptr;
    QLabel* lbl_VAT = nullptr;
    QLabel* lbl_Total = nullptr;
    QLabel* lbl_VAT_Label = nullptr;

    QAction* act_JobAdd = nullptr;
    QAction* act_JobEdit = nullptr;
    QAction* act_JobDelete = nullptr;
    QAction* act_JobStart = nullptr;
    QAction* act_JobDone = nullptr;
    QAction* act_JobInvoice = nullptr;
    QAction* act_JobFinalise = nullptr;
    QAction* act_JobMoveSeveral = nullptr;
    QAction* act_JobCardPrint = nullptr;
    QAction* act_DocAdd = nullptr;
    QAction* act_DocDelete = nullptr;
    QAction* act_DocOpen = nullptr;
    QAction* act_Item_Return = nullptr;
    QMenu* pum_Jobs = nullptr;
    QMenu* pum_Docs = nullptr;
    QMenu* pum_Items = nullptr;

protected:
    void MasterShown(TID jobID) override;

private:
    void buildActions();
    void buildForm();
    void showCounts();
    void showTotals();
    // Print Job Card stands enabled while a job row is selected.
    void updatePrintAction();
    // The edit action on the selected job, and a double click on a row.
    void editJob(TOrmJob& job);
    using WorkflowStep = bool (IJobService::*)(std::int64_t, const std::string&);
    void runWorkflowStep(WorkflowStep step);

    services::Session& session_;
    TJobStatusSet statusSet_ = DefaultStatusSet;
    TListPane<TOrmJob> jobs_;
    TOwnerList<TOrmJobDoc> docs_;
    TOwnerList<TOrmJobItem> items_;
    // Whether the last reload got the items and the documents; a job card
    // fetches what it did not get.
    bool itemsLoaded_ = false;
    bool docsLoaded_ = false;
};

} // namespace vantorly
