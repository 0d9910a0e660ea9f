#pragma once
// Books a stock item onto an active or completed job as a job line item.
// The dialog never changes the stock item: the server moves its level, and
// the stock view shows the new level after its reload.
#include "uEditorBase.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#include "uListPane.h"
#endif

class QDoubleSpinBox;
class QLabel;

namespace vantorly {

class Tfrm_Stock_AddToJob : public TEditorBase {
    Q_OBJECT
public:
    // OK only when the server created the job line.
    static int Execute(const TOrmStock& stock, QWidget* parent = nullptr,
                       services::Session& session = services::TheSession());

    Tfrm_Stock_AddToJob(const TOrmStock& stock, services::Session& session, QWidget* parent = nullptr);
    ~Tfrm_Stock_AddToJob() override;

    static TListOptions JobListOptions();
    static std::vector<TColumnDef<TOrmJob>> JobColumns();

    // No job chosen; the active and completed jobs in server order.
    void FormShow();
    // The changed row's job (or the first selected one) becomes the chosen job.
    void vstJobsChange(int node);
    void btn_OKClick() override;

    // The job line item that OK sends for the chosen job.
    TOrmJobItem NewJobItem() const;
    const TOrmJobObjArray& Jobs() const { return jobs_.RecordArray(); }

    TVirtualList* vstJobs = nullptr;
    QLabel* lbl_Quant = nullptr;
    QDoubleSpinBox* fse_Quant = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton*& btn_OK = btn_Ok;

private:
    const TOrmStock& stock_;
    TListPane<TOrmJob> jobs_;
    TID chosenJobID_ = 0;
};

} // namespace vantorly
