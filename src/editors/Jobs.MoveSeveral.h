#pragma once
// "Move Several Jobs...": one workflow step for several jobs at once. The
// dialog offers the jobs whose status allows the chosen step, each with a
// check box; OK asks once and then makes each checked job's workflow call in
// turn (the calls of the single actions), with a progress dialog and Cancel
// for long runs. What could not move is told in one summary, grouped by the
// message the single action would have shown.
#include "uEditorBase.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#endif

#include <QString>

#include <array>
#include <exception>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vantorly {

// One step of the job workflow as the jobs view offers it.
struct TJobStep {
    const char* caption;  // the single action's caption: "Complete Job"
    const char* pastText; // "completed": "Mark 7 jobs as completed?"
    TJobStatus from;      // the status the server moves a job from
    bool (IJobService::*call)(std::int64_t, const std::string&);
};
// Start, Complete, Invoiced, Finalised, in the order of the jobs view's actions.
const std::array<TJobStep, 4>& JobSteps();
// Whether the server would take this step for the job: its status, and for
// the start a job not started yet.
bool StepAllowed(const TJobStep& step, const TOrmJob& job);

// What a run of the calls came to.
struct TMoveOutcome {
    int moved = 0;
    // Calls made (a reload is due when any was).
    int tried = 0;
    // The one message for the user; empty when every checked job moved.
    QString summary;
    // The session with the server ended on the way: the run stopped there,
    // and the caller hands this on to the error handler after the summary.
    std::exception_ptr error;
};

class TJobs_MoveSeveral : public TEditorBase {
    Q_OBJECT
public:
    // From this many jobs up the calls run under a progress dialog with Cancel.
    static constexpr int ProgressFrom = 20;

    // Runs the dialog on the jobs a view holds; `items` and `docs` are the
    // view's lines for the job cards (null: not loaded, fetched for the
    // card). The outcome of the calls when OK was confirmed, else nothing
    // tried.
    static TMoveOutcome Execute(const TOrmJobObjArray& jobs, const TOrmJobItemObjArray* items,
                                const TOrmJobDocObjArray* docs, QWidget* parent = nullptr,
                                services::Session& session = services::TheSession());

    TJobs_MoveSeveral(const TOrmJobObjArray& jobs, const TOrmJobItemObjArray* items,
                      const TOrmJobDocObjArray* docs, services::Session& session, QWidget* parent = nullptr);

    void btn_OKClick() override;
    void cb_StepChange();
    void edt_FilterChange();
    void btn_SelectAllClick();
    void btn_SelectNoneClick();
    void btn_PrintCardsClick();

    // The IDs of the checked jobs, in list order.
    std::vector<TID> CheckedIDs() const;
    const TMoveOutcome& Outcome() const { return outcome_; }

    QComboBox* cb_Step = nullptr;
    QLineEdit* edt_Filter = nullptr;
    QPushButton* btn_SelectAll = nullptr;
    QPushButton* btn_SelectNone = nullptr;
    QPushButton* btn_PrintCards = nullptr;
    QTreeWidget* lv_Jobs = nullptr;

private:
    void buildForm();
    void fillJobs();
    void updateCount();
    void setShownChecked(bool checked);
    const TJobStep& step() const;
    TMoveOutcome runCalls(const std::vector<TID>& ids);

    const TOrmJobObjArray& jobs_;
    const TOrmJobItemObjArray* items_;
    const TOrmJobDocObjArray* docs_;
    TMoveOutcome outcome_;
};

} // namespace vantorly
