/*
 * Lets callers list, create, read and return site items, through an abstract interface and a
 * matching compile-time table of its methods.
 */
#pragma once
// The SiteItemService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class ISiteItemService : public IInvokable {
public:
    // Takes an array of site IDs, so the items of several sites can be asked for in one call.
    virtual bool ListSiteItems(const TIDDynArray& aSiteIDArray, TOrmSiteItemObjArray& Data) = 0;
    virtual std::int64_t CreateSiteItem(const TOrmSiteItem& Data) = 0;
    virtual bool ReadSiteItem(std::int64_t aID, TOrmSiteItem& Data) = 0;
    // Works on a whole item record, not an ID. The interface has no general update or delete, so
    // this is its one call that takes an existing item as input.
    virtual bool ReturnSiteItem(const TOrmSiteItem& Data) = 0;
};

namespace services {
template <> struct ContractTraits<ISiteItemService> {
    static constexpr std::string_view name = "SiteItemService";
    static constexpr std::string_view interfaceName = "ISiteItemService";
    static constexpr std::string_view guid = "{B58DE100-AC02-46F1-9F2F-B57F00BB8DCD}";
    static constexpr auto methods = std::make_tuple(
        method<&ISiteItemService::ListSiteItems>("ListSiteItems", In("aSiteIDArray"), Out("Data")),
        method<&ISiteItemService::CreateSiteItem>("CreateSiteItem", In("Data")),
        method<&ISiteItemService::ReadSiteItem>("ReadSiteItem", In("aID"), Out("Data")),
        method<&ISiteItemService::ReturnSiteItem>("ReturnSiteItem", In("Data")));
};
} // namespace services

} // namespace vantorly
