// The seeded data as a client sees it over the wire: the demo's sites hold
// several stock lines and documents, and the bulk seeding spreads its site
// lines ten to a site with one readable document each.
#include "ServerFixture.h"

#include "Demo.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <map>

using namespace vantorly;
using namespace vantorly::testing;

namespace {

// Gives lower-case hex, the form in which it is compared with CheckSum. The length is passed
// along, so content with zero bytes is hashed to its end.
std::string sha256(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

class DemoDataTest : public ServerTest {
protected:
    // Fills the caller's list and returns the IDs in the same order. EXPECT is used because the
    // ASSERT macros work only in functions that return void.
    TIDDynArray siteIDs(bool activeOnly, TOrmSiteObjArray& sites) {
        EXPECT_TRUE(api->site.ListSites(activeOnly, sites));
        TIDDynArray ids;
        for (const TOrmSite& s : sites)
            ids.push_back(s.ID);
        return ids;
    }
    // Every document's stored content is the file its record describes.
    void expectReadable(const TOrmSiteDocObjArray& docs) {
        for (const TOrmSiteDoc& d : docs) {
            RawBlob content;
            // A failed ASSERT leaves only this helper; the calling test goes on.
            ASSERT_TRUE(api->siteDoc.GetDoc(d.ID, content)) << d.FileName;
            EXPECT_EQ(std::int64_t(content.bytes.size()), d.FileSize) << d.FileName;
            EXPECT_EQ(sha256(content.bytes), d.CheckSum) << d.FileName;
        }
    }
};

TEST_P(DemoDataTest, DemoSitesHoldSeveralPricedLinesAndDocuments) {
    server::fillDemoData(srv->services(), digestOf("demo"));
    TOrmSiteObjArray active, all;
    // Only the active sites' IDs are kept, so the lines and documents below are those of active
    // sites.
    const TIDDynArray ids = siteIDs(true, active);
    siteIDs(false, all);
    ASSERT_GE(active.size(), 3u);
    EXPECT_GT(all.size(), active.size()) << "an inactive site for the red row";

    TOrmSiteItemObjArray items;
    ASSERT_TRUE(api->siteItem.ListSiteItems(ids, items));
    TOrmSiteDocObjArray docs;
    ASSERT_TRUE(api->siteDoc.ListDocs(ids, docs));
    std::map<TID, int> itemsOf, docsOf;
    for (const TOrmSiteItem& it : items) {
        ++itemsOf[it.SiteID];
        EXPECT_GT(it.Quantity, 0) << it.ModelNo;
        EXPECT_GT(it.SalePrice.raw(), 0) << it.ModelNo;
        EXPECT_FALSE(it.Description.empty());
    }
    for (const TOrmSiteDoc& d : docs)
        ++docsOf[d.SiteID];
    for (const TOrmSite& s : active) {
        // A site without any line gets a count of 0 from the map and fails here instead of being
        // passed over.
        EXPECT_GE(itemsOf[s.ID], 2) << s.Name;
        EXPECT_GE(docsOf[s.ID], 1) << s.Name;
    }
    expectReadable(docs);
}

TEST_P(DemoDataTest, BulkSeedingAddsSitesWithTenLinesAndOneDocumentEach) {
    // Seeding writes straight to the store, while the checks below read through the service
    // proxies.
    server::addBulkData(srv->store(), 25); // 3 sites: 10, 10 and 5 lines
    TOrmSiteObjArray sites;
    const TIDDynArray ids = siteIDs(false, sites);
    ASSERT_EQ(sites.size(), 3u);

    TOrmSiteItemObjArray items;
    ASSERT_TRUE(api->siteItem.ListSiteItems(ids, items));
    ASSERT_EQ(items.size(), 25u);
    std::map<TID, int> itemsOf;
    TOrmStockObjArray stock;
    ASSERT_TRUE(api->stock.ListStock(TStockStatusSet::all(), stGeneral, stock));
    // The pointers refer to elements of the stock array, which must stay unchanged while the map
    // is in use.
    std::map<TID, const TOrmStock*> stockByID;
    for (const TOrmStock& s : stock)
        stockByID[s.ID] = &s;
    for (const TOrmSiteItem& it : items) {
        ++itemsOf[it.SiteID];
        // This has to stop the test: looking up an unknown ID in the next line would insert a null
        // pointer and follow it.
        ASSERT_TRUE(stockByID.count(it.StockID)) << "a line refers to stock that exists";
        EXPECT_EQ(it.ModelNo, stockByID[it.StockID]->ModelNo);
    }
    // Counts are checked by list position, so the sites must be listed in seeding order, with the
    // part-filled one last.
    EXPECT_EQ(itemsOf[ids[0]], 10);
    EXPECT_EQ(itemsOf[ids[1]], 10);
    EXPECT_EQ(itemsOf[ids[2]], 5);

    TOrmSiteDocObjArray docs;
    ASSERT_TRUE(api->siteDoc.ListDocs(ids, docs));
    // One document for each site, the one with only 5 lines included.
    ASSERT_EQ(docs.size(), 3u);
    expectReadable(docs);
}

// The demo on a new database, as the server starts it: the first
// administrator is made before the demo data, which gives it the demo's name
// (the one the README lists); every login-log entry carries the name and
// surname of its user, as the client writes them.
TEST_P(DemoDataTest, DemoUsersAndTheirLoginEntriesCarryTheirNames) {
    server::createFirstAdministrator(srv->services(), digestOf("demo"));
    server::fillDemoData(srv->services(), digestOf("demo"));
    TOrmUserObjArray users;
    ASSERT_TRUE(srv->services().user.ListUsers(false, users));
    std::map<std::string, const TOrmUser*> byName;
    for (const TOrmUser& u : users)
        byName[u.UserName] = &u;
    ASSERT_TRUE(byName.count("admin"));
    EXPECT_EQ(byName["admin"]->Name, "Ada");
    EXPECT_EQ(byName["admin"]->Surname, "Admin");
    EXPECT_EQ(byName["admin"]->Role, "Administrator");
    EXPECT_EQ(
        std::count_if(users.begin(), users.end(), [](const TOrmUser& u) { return u.UserName == "admin"; }),
        1);
    TOrmUser admin;
    EXPECT_TRUE(srv->services().user.GetUser("admin", digestOf("demo"), admin))
        << "the password it was made with";

    TOrmUserLogsObjArray logs;
    ASSERT_TRUE(srv->services().userLogs.ListUserLogs(100, logs));
    ASSERT_FALSE(logs.empty());
    for (const TOrmUserLogs& log : logs) {
        SCOPED_TRACE(log.UserName);
        ASSERT_TRUE(byName.count(log.UserName));
        EXPECT_EQ(log.Name, byName[log.UserName]->Name);
        EXPECT_EQ(log.Surname, byName[log.UserName]->Surname);
        EXPECT_FALSE(log.Surname.empty());
    }
}

} // namespace

VANTORLY_ON_EVERY_ENGINE(DemoDataTest);
