// Clients and sites.
#include "ServiceHelpers.h"
#include "Services.h"

namespace vantorly::server {

bool ClientServiceImpl::ListClients(bool aActiveOnly, TOrmClientObjArray& Data) {
    return listActive(store_, aActiveOnly, Data);
}
std::int64_t ClientServiceImpl::CreateClient(const TOrmClient& Data) { return createRecord(store_, Data); }
bool ClientServiceImpl::ReadClient(std::int64_t aID, TOrmClient& Data) {
    return readRecordInto(store_, aID, Data);
}
bool ClientServiceImpl::UpdateClient(const TOrmClient& Data) { return updateExisting(store_, Data); }
// That one record only: jobs carry their own copy of the client's details.
bool ClientServiceImpl::DeleteClient(std::int64_t& aID) { return removeRecord<TOrmClient>(store_, aID); }
// "First name Surname" of the active clients.
bool ClientServiceImpl::FetchClientNames(TRawUtf8DynArray& Data) {
    // The names are put straight into Data inside the read. The lambda's true only ends that read;
    // the method itself returns true whatever was found, so a caller tells "no active clients" by
    // an empty Data and not by the result.
    store_.read([&](Tx& tx) {
        tx.activeClientNames(Data);
        return true;
    });
    return true;
}

bool SiteServiceImpl::ListSites(bool aActiveOnly, TOrmSiteObjArray& Data) {
    return listActive(store_, aActiveOnly, Data);
}
std::int64_t SiteServiceImpl::CreateSite(const TOrmSite& Data) { return createRecord(store_, Data); }
bool SiteServiceImpl::ReadSite(std::int64_t aID, TOrmSite& Data) { return readRecordInto(store_, aID, Data); }
bool SiteServiceImpl::UpdateSite(const TOrmSite& Data) { return updateExisting(store_, Data); }
// A site goes with its lines and documents.
bool SiteServiceImpl::DeleteSite(std::int64_t aID) {
    // The site and what belongs to it go in one write. When no site has this ID the lambda returns
    // false before the other removals, so the caller gets false and no line or document is
    // touched.
    return store_.write([&](Tx& tx) {
        if (!tx.remove<TOrmSite>(aID)) return false;
        // Contents are stored under a document's ID, while the SiteID is a field of the document
        // row. They therefore go before the rows themselves: once those are gone, nothing ties a
        // content to this site.
        tx.removeContentsOf<TOrmSiteDoc>("SiteID", aID);
        tx.removeByOwner<TOrmSiteDoc>("SiteID", aID);
        tx.removeByOwner<TOrmSiteItem>("SiteID", aID);
        return true;
    });
}
bool SiteServiceImpl::FetchSiteNames(TRawUtf8DynArray& Data) {
    return pickList<TOrmSite>(store_, "Name", true, Data);
}

// The services all work on the same store, so a record made through one can be read through
// another. The three document services take the settings as well.
ServiceSet::ServiceSet(Store& store, const ServiceSettings& settings)
    : stock(store), bin(store), supplier(store), job(store), jobDoc(store, settings), jobItem(store),
      stockDoc(store, settings), userLogs(store), client(store), site(store), siteDoc(store, settings),
      siteItem(store), user(store), stockLedger(store), store_(store) {
    warnOfSharedBinAndSupplierNames(store);
}

} // namespace vantorly::server
