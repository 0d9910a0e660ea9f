/*
 * Declares the bin interface and the table from which serverContract builds its callable methods.
 * Each entry ties a member function to the name and parameter directions that the dispatcher uses
 * to read inputs and write outputs.
 */
#pragma once
// The BinService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class IBinService : public IInvokable {
public:
    virtual bool ListBins(bool aActiveOnly, TOrmBinObjArray& Data) = 0;
    virtual std::int64_t CreateBin(const TOrmBin& Data) = 0;
    virtual bool ReadBin(std::int64_t aID, TOrmBin& Data) = 0;
    virtual bool UpdateBin(const std::string& OldBin, const TOrmBin& Data) = 0;
    virtual bool DeleteBin(const TOrmBin& Data) = 0;
    virtual bool FetchBinNames(TRawUtf8DynArray& Data) = 0;
};

namespace services {
template <> struct ContractTraits<IBinService> {
    // streamLists matches this text and "ListBins" below, so renaming either here alone drops the
    // streamed answer.
    static constexpr std::string_view name = "BinService";
    static constexpr std::string_view interfaceName = "IBinService";
    static constexpr std::string_view guid = "{FF24DBA8-12BA-4CA1-8874-17CA76928688}";
    // The number of Params is checked at compile time, their directions are not. ReadBin's Var
    // record is read from the call and also sent back, before the bool result.
    static constexpr auto methods =
        std::make_tuple(method<&IBinService::ListBins>("ListBins", In("aActiveOnly"), Out("Data")),
                        method<&IBinService::CreateBin>("CreateBin", In("Data")),
                        method<&IBinService::ReadBin>("ReadBin", In("aID"), Var("Data")),
                        method<&IBinService::UpdateBin>("UpdateBin", In("OldBin"), In("Data")),
                        method<&IBinService::DeleteBin>("DeleteBin", In("Data")),
                        method<&IBinService::FetchBinNames>("FetchBinNames", Out("Data")));
};
} // namespace services

} // namespace vantorly
