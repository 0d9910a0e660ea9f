/*
 * Lists, stores, reads and deletes documents kept by job through an abstract interface, with a
 * compile-time table describing the same methods for code that looks them up by interface type.
 */
#pragma once
// The JobDocService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class IJobDocService : public IInvokable {
public:
    virtual bool ListDocs(const TIDDynArray& aJobIDArray, TOrmJobDocObjArray& Data) = 0;
    // The record and the content arrive as separate const references, so nothing assigned while
    // saving, such as an ID, comes back through aDocRec; the bool is the whole answer.
    virtual bool SaveDoc(const TOrmJobDoc& aDocRec, const RawBlob& aData) = 0;
    // Hands back the bare content; a caller that also needs the describing record has to get it
    // from ListDocs.
    virtual bool GetDoc(std::int64_t aJobDocID, RawBlob& aData) = 0;
    virtual bool DeleteDoc(std::int64_t aJobDocID) = 0;
    virtual bool FetchDocTypes(TRawUtf8DynArray& Data) = 0;
};

namespace services {
template <> struct ContractTraits<IJobDocService> {
    static constexpr std::string_view name = "JobDocService";
    static constexpr std::string_view interfaceName = "IJobDocService";
    static constexpr std::string_view guid = "{C0245CB5-C02C-487E-9759-7AE3DA52EFE2}";
    static constexpr auto methods =
        std::make_tuple(method<&IJobDocService::ListDocs>("ListDocs", In("aJobIDArray"), Out("Data")),
                        method<&IJobDocService::SaveDoc>("SaveDoc", In("aDocRec"), In("aData")),
                        method<&IJobDocService::GetDoc>("GetDoc", In("aJobDocID"), Out("aData")),
                        method<&IJobDocService::DeleteDoc>("DeleteDoc", In("aJobDocID")),
                        method<&IJobDocService::FetchDocTypes>("FetchDocTypes", Out("Data")));
};
} // namespace services

} // namespace vantorly
