/*
 * Defines the operations on the items of jobs as an abstract interface and repeats them in a
 * compile-time table of member pointers, quoted names and parameter directions.
 */
#pragma once
// The JobItemService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class IJobItemService : public IInvokable {
public:
    virtual bool ListJobItems(const TIDDynArray& aJobIDArray, TOrmJobItemObjArray& Data) = 0;
    // Answers with a bool and takes Data as const, so the ID of a new item is not handed back by
    // this call.
    virtual bool CreateJobItem(const TOrmJobItem& Data) = 0;
    virtual bool ReadJobItem(std::int64_t aID, TOrmJobItem& Data) = 0;
    virtual bool UpdateJobItem(const TOrmJobItem& Data) = 0;
    // The ID goes by reference and is marked Var, so a literal will not compile as the argument
    // and the caller's variable may change.
    virtual bool DeleteJobItem(std::int64_t& aID) = 0;
    // Takes the full item record instead of an ID, with the same signature as UpdateJobItem, so
    // the compiler cannot tell a mix-up of the two.
    virtual bool ReturnJobItem(const TOrmJobItem& Data) = 0;
};

namespace services {
template <> struct ContractTraits<IJobItemService> {
    static constexpr std::string_view name = "JobItemService";
    static constexpr std::string_view interfaceName = "IJobItemService";
    static constexpr std::string_view guid = "{B56A12D7-0861-430F-B342-48CB3A042276}";
    static constexpr auto methods = std::make_tuple(
        method<&IJobItemService::ListJobItems>("ListJobItems", In("aJobIDArray"), Out("Data")),
        method<&IJobItemService::CreateJobItem>("CreateJobItem", In("Data")),
        method<&IJobItemService::ReadJobItem>("ReadJobItem", In("aID"), Out("Data")),
        method<&IJobItemService::UpdateJobItem>("UpdateJobItem", In("Data")),
        method<&IJobItemService::DeleteJobItem>("DeleteJobItem", Var("aID")),
        method<&IJobItemService::ReturnJobItem>("ReturnJobItem", In("Data")));
};
} // namespace services

} // namespace vantorly
