/*
 * Handles stock documents through an abstract interface for listing, saving, loading and deleting
 * them, and describes those methods in a compile-time table keyed by the interface type.
 */
#pragma once
// The StockDocService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class IStockDocService : public IInvokable {
public:
    virtual bool ListDocs(const TIDDynArray& aJobIDArray, TOrmStockDocObjArray& Data) = 0;
    // The content is a separate argument from its record, so both must be supplied together; both
    // are const, and the bool is the one result.
    virtual bool SaveDoc(const TOrmStockDoc& aDocRec, const RawBlob& aData) = 0;
    // aData is overwritten as an output, which the table states with Out, while SaveDoc lists a
    // parameter of the same name as In.
    virtual bool GetDoc(std::int64_t aStockDocID, RawBlob& aData) = 0;
    virtual bool DeleteDoc(std::int64_t aStockDocID) = 0;
    virtual bool FetchDocTypes(TRawUtf8DynArray& Data) = 0;
};

namespace services {
template <> struct ContractTraits<IStockDocService> {
    static constexpr std::string_view name = "StockDocService";
    static constexpr std::string_view interfaceName = "IStockDocService";
    static constexpr std::string_view guid = "{45363292-CC84-420F-81CA-F9C6EA28C4AD}";
    static constexpr auto methods =
        std::make_tuple(method<&IStockDocService::ListDocs>("ListDocs", In("aJobIDArray"), Out("Data")),
                        method<&IStockDocService::SaveDoc>("SaveDoc", In("aDocRec"), In("aData")),
                        method<&IStockDocService::GetDoc>("GetDoc", In("aStockDocID"), Out("aData")),
                        method<&IStockDocService::DeleteDoc>("DeleteDoc", In("aStockDocID")),
                        method<&IStockDocService::FetchDocTypes>("FetchDocTypes", Out("Data")));
};
} // namespace services

} // namespace vantorly
