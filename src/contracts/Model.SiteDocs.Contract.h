/*
 * Offers storage and retrieval of site documents as an abstract interface, paired with a
 * compile-time table in which the same methods appear with their quoted names and parameter
 * directions.
 */
#pragma once
// The SiteDocService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class ISiteDocService : public IInvokable {
public:
    virtual bool ListDocs(const TIDDynArray& aJobIDArray, TOrmSiteDocObjArray& Data) = 0;
    // Both arguments are inputs: the record describes the document and aData carries its content.
    // Neither can return anything, so a caller who needs the stored record must list again.
    virtual bool SaveDoc(const TOrmSiteDoc& aDocRec, const RawBlob& aData) = 0;
    virtual bool GetDoc(std::int64_t aSiteDocID, RawBlob& aData) = 0;
    virtual bool DeleteDoc(std::int64_t aSiteDocID) = 0;
    virtual bool FetchDocTypes(TRawUtf8DynArray& Data) = 0;
};

namespace services {
// This specialisation has to be visible before ContractTraits is first used with ISiteDocService,
// so code that uses the traits must include this header first.
template <> struct ContractTraits<ISiteDocService> {
    static constexpr std::string_view name = "SiteDocService";
    static constexpr std::string_view interfaceName = "ISiteDocService";
    static constexpr std::string_view guid = "{216D2A98-C105-4C79-BF3A-BB1CE1F30175}";
    static constexpr auto methods =
        std::make_tuple(method<&ISiteDocService::ListDocs>("ListDocs", In("aJobIDArray"), Out("Data")),
                        method<&ISiteDocService::SaveDoc>("SaveDoc", In("aDocRec"), In("aData")),
                        method<&ISiteDocService::GetDoc>("GetDoc", In("aSiteDocID"), Out("aData")),
                        method<&ISiteDocService::DeleteDoc>("DeleteDoc", In("aSiteDocID")),
                        method<&ISiteDocService::FetchDocTypes>("FetchDocTypes", Out("Data")));
};
} // namespace services

} // namespace vantorly
