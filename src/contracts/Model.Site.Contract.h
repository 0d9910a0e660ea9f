/*
 * Declares the calls for maintaining sites and, in a traits specialisation, the constant data that
 * lets generic code find their names and parameter directions from the interface type.
 */
#pragma once
// The SiteService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class ISiteService : public IInvokable {
public:
    virtual bool ListSites(bool aActiveOnly, TOrmSiteObjArray& Data) = 0;
    // Gives a 64-bit number where the other calls give a bool. Used as a condition, a negative
    // number counts as true just like a positive one.
    virtual std::int64_t CreateSite(const TOrmSite& Data) = 0;
    virtual bool ReadSite(std::int64_t aID, TOrmSite& Data) = 0;
    virtual bool UpdateSite(const TOrmSite& Data) = 0;
    // aID is passed by value, so the caller's copy cannot change; the table therefore lists it as
    // In.
    virtual bool DeleteSite(std::int64_t aID) = 0;
    virtual bool FetchSiteNames(TRawUtf8DynArray& Data) = 0;
};

namespace services {
template <> struct ContractTraits<ISiteService> {
    static constexpr std::string_view name = "SiteService";
    static constexpr std::string_view interfaceName = "ISiteService";
    static constexpr std::string_view guid = "{7ED7588A-2FA3-43E9-9016-6EEA64EB305E}";
    // Using &ISiteService::ListSites as a template argument needs a single function of that name;
    // an overload would make the entry ambiguous.
    static constexpr auto methods =
        std::make_tuple(method<&ISiteService::ListSites>("ListSites", In("aActiveOnly"), Out("Data")),
                        method<&ISiteService::CreateSite>("CreateSite", In("Data")),
                        method<&ISiteService::ReadSite>("ReadSite", In("aID"), Out("Data")),
                        method<&ISiteService::UpdateSite>("UpdateSite", In("Data")),
                        method<&ISiteService::DeleteSite>("DeleteSite", In("aID")),
                        method<&ISiteService::FetchSiteNames>("FetchSiteNames", Out("Data")));
};
} // namespace services

} // namespace vantorly
