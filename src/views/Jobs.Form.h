#pragma once
// The "Jobs" tab: the job board. The job list on top; for the selected job its
// line items with the money totals and its documents below; a status bar with
// the counts and the current job.
#include "ViewForm.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#include "SharedArrays.h"
#include "uRecordList.h"
#endif

#include <QColor>

#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QTabWidget;

namespace vantorly {

class TFilterStrip;
class TVirtualList;

class TJobsForm : public TViewForm {
    Q_OBJECT
public:
    static inline const TJobStatusSet DefaultStatusSet{jsActive, jsCompleted, jsInvoiced};

    explicit TJobsForm(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    ~TJobsForm() override;

    // ---- what the main window calls --------------------------------------
    void Reload() override;
    void SetStatusSet(TJobStatusSet statusSet);
    void SetJobStatusSet(TJobStatusSet statusSet) override { SetStatusSet(statusSet); }
    void SaveLayouts() override;

    // ---- view operations -------------------------------------------------------
    void ApplyFilter(const std::string& upperText);
    void RestoreSelection();
    void ShowJobDocs(TID jobID);
    void ShowJobItems(TID jobID);

    TJobStatusSet StatusSet() const { return statusSet_; }
    TID RememberedJobID() const { return rememberedJobID_; }
    TID CurrentJobID() const { return currentJobID_; }
    const TIDDynArray& JobIDs() const { return jobIDs_; }
    TRecordList<TOrmJob>& JobList() { return *jobList_; }
    TRecordList<TOrmJobItem>& ItemList() { return *itemList_; }
    TRecordList<TOrmJobDoc>& DocList() { return *docList_; }
    QString PanelText(int panel) const;
    Currency SubTotal() const { return subTotal_; }
    Currency VATAmount() const { return vatAmount_; }
    Currency Total() const { return total_; }

    // The VAT and total of a sub-total at a rate in percent, in fixed point:
    // rate x sub-total truncated to four decimals, divided by 100 with ties
    // to even.
    static Currency VATOf(Currency subTotal, Currency ratePercent);
    static QString VATCaption(Currency ratePercent);

    // ---- column tables ---------------------------------------------------------
    static std::vector<TColumnDef<TOrmJob>> JobColumns();
    static std::vector<TColumnDef<TOrmJobItem>> ItemColumns();
    static std::vector<TColumnDef<TOrmJobDoc>> DocColumns();
    static std::optional<QColor> vstJobsBeforeCellPaint(const TOrmJob& job);

    // ---- event handlers ----------------------------------------------------
    void FormCreate();
    void edt_FilterChange();
    void btn_FilterClearClick();
    void vstJobsHeaderClick(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void vstJobsChange(int node);
    void vstJobsGetPopupMenu(const QPoint& globalPos);
    void vstJobsNodeDblClick(int node);
    void vstItemsHeaderClick(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void vstItemsGetPopupMenu(const QPoint& globalPos);
    void vstDocsHeaderClick(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void vstDocsGetPopupMenu(const QPoint& globalPos);
    void vstDocsNodeDblClick(int node);

    void act_JobAddExecute();
    void act_JobEditExecute();
    void act_JobDeleteExecute();
    void act_JobStartExecute();
    void act_JobDoneExecute();
    void act_JobInvoiceExecute();
    void act_JobFinaliseExecute();
    void act_Item_ReturnExecute();

    // ---- widgets (object names as in the form) -----------------------------
    TFilterStrip* pnl_Filter = nullptr;
    TVirtualList* vstJobs = nullptr;
    TVirtualList* vstItems = nullptr;
    TVirtualList* vstDocs = nullptr;
    QSplitter* spl_Jobs = nullptr;
    QTabWidget* pc_JobDetails = nullptr;
    QLabel* lbl_SubTotal = nullptr;
    QLabel* lbl_VAT = nullptr;
    QLabel* lbl_Total = nullptr;
    QLabel* lbl_VAT_Label = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    QAction* act_JobAdd = nullptr;
    QAction* act_JobEdit = nullptr;
    QAction* act_JobDelete = nullptr;
    QAction* act_JobStart = nullptr;
    QAction* act_JobDone = nullptr;
    QAction* act_JobInvoice = nullptr;
    QAction* act_JobFinalise = nullptr;
    QAction* act_JobCardPrint = nullptr;
    QAction* act_DocAdd = nullptr;
    QAction* act_DocDelete = nullptr;
    QAction* act_Item_Return = nullptr;
    QMenu* pum_Jobs = nullptr;
    QMenu* pum_Docs = nullptr;
    QMenu* pum_Items = nullptr;

private:
    void buildForm();
    void buildActions();
    void showCounts();
    void setPanel(int panel, const QString& text);
    using WorkflowStep = bool (IJobService::*)(std::int64_t, const std::string&);
    void runWorkflowStep(WorkflowStep step);
    void popup(QMenu* menu, const QPoint& globalPos);

    services::Session& session_;
    TJobStatusSet statusSet_ = DefaultStatusSet;
    TID rememberedJobID_ = 0;
    TID currentJobID_ = 0;
    TIDDynArray jobIDs_;
    TOrmJobObjArray jobs_;
    TOrmJobDocObjArray docs_;
    TOrmJobItemObjArray items_;
    std::unique_ptr<TRecordList<TOrmJob>> jobList_;
    std::unique_ptr<TRecordList<TOrmJobItem>> itemList_;
    std::unique_ptr<TRecordList<TOrmJobDoc>> docList_;
    QLabel* panels_[4] = {};
    Currency subTotal_, vatAmount_, total_;
};

} // namespace vantorly
