/*
 * Covers listing, editing and moving jobs along, as an abstract interface plus a compile-time
 * description of it. The description holds a member pointer, a quoted name and the parameter
 * directions of the interface's methods, so adding a parameter means editing both places. An
 * implementing class stays abstract until it overrides the whole set.
 */
#pragma once
// The JobService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class IJobService : public IInvokable {
public:
    virtual bool ListJobsByStatus(TJobStatusSet StatusSet, TOrmJobObjArray& Data) = 0;
    virtual bool ListJobs(bool aActiveOnly, TOrmJobObjArray& Data) = 0;
    // Returns nothing, unlike the bool listings beside it, so a caller has no flag to test and
    // must judge the outcome from Data.
    virtual void ListJobsJSON(bool aActiveOnly, RawJson& Data) = 0;
    virtual std::int64_t CreateJob(const TOrmJob& Data) = 0;
    virtual bool ReadJob(std::int64_t aID, TOrmJob& Data) = 0;
    virtual bool UpdateJob(const TOrmJob& Data) = 0;
    virtual bool DeleteJob(std::int64_t aID) = 0;
    // Usr travels as a plain string beside the ID in the four calls from here to FinaliseJob. The
    // interface itself fixes no order among them.
    virtual bool StartJob(std::int64_t aID, const std::string& Usr) = 0;
    virtual bool FinishJob(std::int64_t aID, const std::string& Usr) = 0;
    virtual bool InvoiceJob(std::int64_t aID, const std::string& Usr) = 0;
    virtual bool FinaliseJob(std::int64_t aID, const std::string& Usr) = 0;
    virtual bool ListFaults(TRawUtf8DynArray& Data) = 0;
};

namespace services {
template <> struct ContractTraits<IJobService> {
    static constexpr std::string_view name = "JobService";
    static constexpr std::string_view interfaceName = "IJobService";
    static constexpr std::string_view guid = "{D36232BD-3810-44CF-A826-C9DAA7C9B3A3}";
    // The directions in an entry follow the parameter order of its method: ListJobsByStatus takes
    // StatusSet and then Data, hence In and then Out.
    static constexpr auto methods = std::make_tuple(
        method<&IJobService::ListJobsByStatus>("ListJobsByStatus", In("StatusSet"), Out("Data")),
        method<&IJobService::ListJobs>("ListJobs", In("aActiveOnly"), Out("Data")),
        method<&IJobService::ListJobsJSON>("ListJobsJSON", In("aActiveOnly"), Out("Data")),
        method<&IJobService::CreateJob>("CreateJob", In("Data")),
        method<&IJobService::ReadJob>("ReadJob", In("aID"), Out("Data")),
        method<&IJobService::UpdateJob>("UpdateJob", In("Data")),
        method<&IJobService::DeleteJob>("DeleteJob", In("aID")),
        method<&IJobService::StartJob>("StartJob", In("aID"), In("Usr")),
        method<&IJobService::FinishJob>("FinishJob", In("aID"), In("Usr")),
        method<&IJobService::InvoiceJob>("InvoiceJob", In("aID"), In("Usr")),
        method<&IJobService::FinaliseJob>("FinaliseJob", In("aID"), In("Usr")),
        method<&IJobService::ListFaults>("ListFaults", Out("Data")));
};
} // namespace services

} // namespace vantorly
