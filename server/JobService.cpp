// Jobs and their workflow: Active -> (started) -> Completed -> Invoiced -> Finalised.
#include "ServiceHelpers.h"
#include "Services.h"

#include "Codec.h"

namespace vantorly::server {

namespace {

// One workflow step: allowed only from `from` (and for the start, only once);
// sets the status and the step's date in local wall-clock time. The status it
// moves from is its check, not the version the client saw.
bool workflowStep(Store& store, TID id, const std::string& usr, TJobStatus from, TJobStatus to,
                  TDateTime TOrmJob::*date) {
    return store.write([&](Tx& tx) {
        auto job = tx.read<TOrmJob>(id);
        if (!job || job->JobStatus != from) return false;
        if (from == to && ((*job).*date).value != 0) return false; // started already
        job->JobStatus = to;
        (*job).*date = DateTimeNowLocal();
        job->EditedBy = usr;
        job->EditedOn = changeStamp(job->EditedOn);
        return tx.update(*job);
    });
}

} // namespace

ListFilter JobServiceImpl::byStatus(TJobStatusSet set) {
    ListFilter filter;
    filter.statusColumn = "JobStatus";
    filter.statusBits = set.bits();
    return filter;
}

ListFilter JobServiceImpl::activeJobs(bool activeOnly) {
    // Without activeOnly the filter is returned as constructed, with no status condition set.
    ListFilter filter;
    if (activeOnly) {
        filter.equalColumn = "JobStatus";
        filter.equalValue = std::int64_t(jsActive);
    }
    return filter;
}

bool JobServiceImpl::ListJobsByStatus(TJobStatusSet StatusSet, TOrmJobObjArray& Data) {
    return listFiltered(store_, byStatus(StatusSet), Data);
}

// "Active only" means the jobs still in the Active state.
bool JobServiceImpl::ListJobs(bool aActiveOnly, TOrmJobObjArray& Data) {
    return listFiltered(store_, activeJobs(aActiveOnly), Data);
}

void JobServiceImpl::ListJobsJSON(bool aActiveOnly, RawJson& Data) {
    TOrmJobObjArray jobs;
    // Selecting through ListJobs keeps the JSON form and the object form on the same set of jobs.
    ListJobs(aActiveOnly, jobs);
    wire::JsonWriter w;
    wire::write(w, jobs);
    Data.json = w.take();
}

std::int64_t JobServiceImpl::CreateJob(const TOrmJob& Data) { return createRecord(store_, Data); }
bool JobServiceImpl::ReadJob(std::int64_t aID, TOrmJob& Data) { return readRecordInto(store_, aID, Data); }
bool JobServiceImpl::UpdateJob(const TOrmJob& Data) { return updateExisting(store_, Data); }

// A job goes with its lines and documents.
bool JobServiceImpl::DeleteJob(std::int64_t aID) {
    return store_.write([&](Tx& tx) {
        // The job goes first, so an unknown id returns false before its lines or documents are
        // touched.
        if (!tx.remove<TOrmJob>(aID)) return false;
        // The contents are removed while the job's TOrmJobDoc rows are still there; the next call
        // deletes those rows.
        tx.removeContentsOf<TOrmJobDoc>("JobID", aID);
        tx.removeByOwner<TOrmJobDoc>("JobID", aID);
        // No stock level is moved here; ReturnJobItem is the call that puts a line's quantity
        // back.
        tx.removeByOwner<TOrmJobItem>("JobID", aID);
        return true;
    });
}

bool JobServiceImpl::StartJob(std::int64_t aID, const std::string& Usr) {
    return workflowStep(store_, aID, Usr, jsActive, jsActive, &TOrmJob::JobStart);
}
bool JobServiceImpl::FinishJob(std::int64_t aID, const std::string& Usr) {
    // JobStart is not looked at, so an active job can be finished without having been started.
    return workflowStep(store_, aID, Usr, jsActive, jsCompleted, &TOrmJob::JobDone);
}
bool JobServiceImpl::InvoiceJob(std::int64_t aID, const std::string& Usr) {
    return workflowStep(store_, aID, Usr, jsCompleted, jsInvoiced, &TOrmJob::JobInvoiced);
}
bool JobServiceImpl::FinaliseJob(std::int64_t aID, const std::string& Usr) {
    return workflowStep(store_, aID, Usr, jsInvoiced, jsFinalised, &TOrmJob::JobFinalised);
}

bool JobServiceImpl::ListFaults(TRawUtf8DynArray& Data) {
    return pickList<TOrmJob>(store_, "FaultDescr", false, Data);
}

} // namespace vantorly::server
