// Clients and sites.
#include "ServiceHelpers.h"
#include "Services.h"

namespace vantorly::server {

bool ClientServiceImpl::ListClients(bool aActiveOnly, TOrmClientObjArray& Data) {
    return listWhere(store_, "WHERE (?1=0 OR \"IsActive\"<>0) ORDER BY \"ID\"", aActiveOnly ? 1 : 0, Data);
}
std::int64_t ClientServiceImpl::CreateClient(const TOrmClient& Data) { return createRecord(store_, Data); }
bool ClientServiceImpl::ReadClient(std::int64_t aID, TOrmClient& Data) {
    return readRecordInto(store_, aID, Data);
}
bool ClientServiceImpl::UpdateClient(const TOrmClient& Data) { return updateExisting(store_, Data); }
// That one record only: jobs carry their own copy of the client's details.
bool ClientServiceImpl::DeleteClient(std::int64_t& aID) {
    return store_.write([&](Connection& db) { return deleteRecord<TOrmClient>(db, aID); });
}
// "First name Surname" of the active clients.
bool ClientServiceImpl::FetchClientNames(TRawUtf8DynArray& Data) {
    return pickList(store_,
                    "SELECT DISTINCT TRIM(\"FirstName\"||' '||\"Surname\") AS n FROM \"Client\" "
                    "WHERE \"IsActive\"<>0 AND n<>'' ORDER BY 1",
                    Data);
}

bool SiteServiceImpl::ListSites(bool aActiveOnly, TOrmSiteObjArray& Data) {
    return listWhere(store_, "WHERE (?1=0 OR \"IsActive\"<>0) ORDER BY \"ID\"", aActiveOnly ? 1 : 0, Data);
}
std::int64_t SiteServiceImpl::CreateSite(const TOrmSite& Data) { return createRecord(store_, Data); }
bool SiteServiceImpl::ReadSite(std::int64_t aID, TOrmSite& Data) { return readRecordInto(store_, aID, Data); }
bool SiteServiceImpl::UpdateSite(const TOrmSite& Data) { return updateExisting(store_, Data); }
// A site goes with its lines and documents.
bool SiteServiceImpl::DeleteSite(std::int64_t aID) {
    return store_.write([&](Connection& db) {
        if (!deleteRecord<TOrmSite>(db, aID)) return false;
        for (const char* sql :
             {"DELETE FROM \"SiteDocContent\" WHERE \"DocID\" IN (SELECT \"ID\" FROM \"SiteDoc\" "
              "WHERE \"SiteID\"=?1)",
              "DELETE FROM \"SiteDoc\" WHERE \"SiteID\"=?1",
              "DELETE FROM \"SiteItem\" WHERE \"SiteID\"=?1"}) {
            Statement& st = db.prepare(sql);
            st.bind(1, aID);
            st.run();
        }
        return true;
    });
}
bool SiteServiceImpl::FetchSiteNames(TRawUtf8DynArray& Data) {
    return pickList(store_, distinctTexts("Site", "Name", " AND \"IsActive\"<>0"), Data);
}

ServiceSet::ServiceSet(Store& store, const ServiceSettings& settings)
    : stock(store), bin(store), supplier(store), job(store), jobDoc(store, settings), jobItem(store),
      stockDoc(store, settings), userLogs(store), client(store), site(store), siteDoc(store, settings),
      siteItem(store), user(store) {}

} // namespace vantorly::server
