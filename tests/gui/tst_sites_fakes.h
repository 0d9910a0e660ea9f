/*
 * The three services answer their list calls from vectors that a test fills beforehand, and each
 * notes its call in one shared log before it looks at its own listOk, so refused calls are counted
 * as well. FakeSitesSession owns the log and the services, points them at the log and hands them
 * to a Session, on which a view can then be built. The free functions make the records to put into
 * the vectors. Creating, reading, changing and deleting answer 0 or false and log nothing.
 */
#pragma once
// In-memory site, site document and site item services for the sites view
// tests that must force a failure or count the calls.
#include "Session.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vantorly::fakes {

// The calls of all three services in the order they came.
using CallLog = std::vector<std::string>;

struct FakeSiteService : ISiteService {
    // Not owned, and may stay null: the service then answers as usual and only the log entry is
    // left out.
    CallLog* log = nullptr;
    TOrmSiteObjArray sites;
    bool listOk = true;
    int listCalls = 0;
    std::vector<bool> askedActiveOnly;
    // Answers every stored site, whatever the flag: a server may send an
    // inactive one.
    bool ListSites(bool activeOnly, TOrmSiteObjArray& data) override {
        ++listCalls;
        if (log) log->push_back("ListSites");
        askedActiveOnly.push_back(activeOnly);
        // A refusal leaves data as the caller passed it, but the call has already been counted and
        // its flag kept.
        if (!listOk) return false;
        data = sites;
        return true;
    }
    std::int64_t CreateSite(const TOrmSite&) override { return 0; }
    bool ReadSite(std::int64_t, TOrmSite&) override { return false; }
    bool UpdateSite(const TOrmSite&) override { return false; }
    bool DeleteSite(std::int64_t) override { return false; }
    bool FetchSiteNames(TRawUtf8DynArray&) override { return false; }
};

struct FakeSiteDocService : ISiteDocService {
    CallLog* log = nullptr;
    TOrmSiteDocObjArray docs;
    bool listOk = true;
    std::vector<TIDDynArray> askedFor;
    // Gives the documents whose SiteID is among ids, in stored order. With ids {2} and documents
    // of the sites 1, 2 and 2, data ends up with the last two; with no ids it ends up empty and
    // the answer is still true.
    bool ListDocs(const TIDDynArray& ids, TOrmSiteDocObjArray& data) override {
        if (log) log->push_back("ListDocs");
        askedFor.push_back(ids);
        if (!listOk) return false;
        data.clear();
        for (const TOrmSiteDoc& d : docs)
            if (std::find(ids.begin(), ids.end(), d.SiteID) != ids.end()) data.push_back(d);
        return true;
    }
    bool SaveDoc(const TOrmSiteDoc&, const RawBlob&) override { return false; }
    bool GetDoc(std::int64_t, RawBlob&) override { return false; }
    bool DeleteDoc(std::int64_t) override { return false; }
    bool FetchDocTypes(TRawUtf8DynArray&) override { return false; }
};

struct FakeSiteItemService : ISiteItemService {
    CallLog* log = nullptr;
    TOrmSiteItemObjArray items;
    bool listOk = true;
    std::vector<TIDDynArray> askedFor;
    bool ListSiteItems(const TIDDynArray& ids, TOrmSiteItemObjArray& data) override {
        if (log) log->push_back("ListSiteItems");
        askedFor.push_back(ids);
        if (!listOk) return false;
        data.clear();
        // Goes over the items, not the ids, so an ID that is asked for twice does not give its
        // items twice.
        for (const TOrmSiteItem& i : items)
            if (std::find(ids.begin(), ids.end(), i.SiteID) != ids.end()) data.push_back(i);
        return true;
    }
    std::int64_t CreateSiteItem(const TOrmSiteItem&) override { return 0; }
    bool ReadSiteItem(std::int64_t, TOrmSiteItem&) override { return false; }
    bool ReturnSiteItem(const TOrmSiteItem&) override { return false; }
};

struct FakeSitesSession {
    // Declared first and so destroyed last, as the services below hold its address.
    CallLog log;
    services::Session session;
    std::shared_ptr<FakeSiteService> sites = std::make_shared<FakeSiteService>();
    std::shared_ptr<FakeSiteDocService> docs = std::make_shared<FakeSiteDocService>();
    std::shared_ptr<FakeSiteItemService> items = std::make_shared<FakeSiteItemService>();
    FakeSitesSession() {
        sites->log = docs->log = items->log = &log;
        session.SiteService = sites;
        session.SiteDocService = docs;
        session.SiteItemService = items;
        session.CurrentUser = std::make_unique<TOrmUser>();
        session.CurrentUser->UserName = "tester";
        session.CurrentUser->Role = "User"; // may change records, not users
    }
    // Counts the list calls of all three services, refused ones included.
    std::size_t calls() const { return log.size(); }
};

inline TOrmSite site(TID id, std::string name, bool active = true) {
    TOrmSite s;
    s.ID = id;
    s.Name = std::move(name);
    s.IsActive = active;
    return s;
}

// priceRaw is in the raw units of Currency, not in whole units of money.
inline TOrmSiteItem siteItem(TID id, TID siteID, double quantity, std::int64_t priceRaw) {
    TOrmSiteItem i;
    i.ID = id;
    i.SiteID = siteID;
    i.Quantity = quantity;
    i.SalePrice = Currency::fromRaw(priceRaw);
    i.Description = "item " + std::to_string(id);
    return i;
}

inline TOrmSiteDoc siteDoc(TID id, TID siteID, std::string name) {
    TOrmSiteDoc d;
    d.ID = id;
    d.SiteID = siteID;
    d.FileName = std::move(name);
    return d;
}

} // namespace vantorly::fakes
