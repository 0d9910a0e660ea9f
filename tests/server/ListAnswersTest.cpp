// The list answers the server writes straight from the rows are byte for byte
// the encoding of what the services' own list methods return, over data with
// every record family (demo data and bulk rows), including the empty and the
// long owner lists and a bad parameter.
#include "ServerFixture.h"

#include "Codec.h"
#include "Demo.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vantorly;
using namespace vantorly::testing;

namespace {

// The comma fold adds the values in argument order, so answerOf(data, true) encodes the records
// first and the method's boolean result after them, the order in which the server's answer has to
// carry them.
template <class... V> std::string answerOf(const V&... values) {
    wire::ArrayWriter out{wire::ResultArray{}};
    (out.add(values), ...);
    return out.finishResult();
}

// Gives a bare JSON array of IDs. Callers put another pair of brackets around it, because a
// request body is the array of parameters and this list is one parameter: the IDs 7 and 9 travel
// as [[7,9]].
std::string idsJson(const TIDDynArray& ids) {
    wire::JsonWriter w;
    wire::write(w, ids);
    return w.take();
}

} // namespace

class ListAnswersTest : public ServerTest {};

TEST_P(ListAnswersTest, StreamedListsMatchTheServiceMethods) {
    server::ServiceSet& s = srv->services();
    server::fillDemoData(s, digestOf("demo"));
    server::addBulkData(srv->store(), 400); // 1 200 job lines: a long owner list
    TOrmJobObjArray jobs;
    s.job.ListJobsByStatus(TJobStatusSet::all(), jobs);
    TIDDynArray jobIds, someJobs;
    for (const TOrmJob& j : jobs)
        jobIds.push_back(j.ID);
    someJobs = {jobIds[3], jobIds[1], jobIds[3], 999999}; // unordered, repeated, unknown
    TOrmStockObjArray stock;
    s.stock.ListStock(TStockStatusSet::all(), stAll, stock);
    TIDDynArray stockIds;
    for (const TOrmStock& x : stock)
        stockIds.push_back(x.ID);
    TOrmSiteObjArray sites;
    s.site.ListSites(false, sites);
    TIDDynArray siteIds;
    for (const TOrmSite& x : sites)
        siteIds.push_back(x.ID);

    // expected is a callable and not a finished string, so the service method runs in the loop at
    // the end, on the same rows as the request. A string built here would miss the job item that
    // is created further down.
    struct Case {
        std::string path, body;
        std::function<std::string()> expected;
    };
    // Wraps a call that returns records into a deferred answer. The call is copied into the
    // returned closure, so it outlives the statement that built it; the true is the result each
    // list method is expected to report.
    auto viaMethod = [](auto call) {
        return [call] {
            auto data = call();
            return answerOf(data, true);
        };
    };
    std::vector<Case> cases;
    // As a bit mask, 15 selects four statuses, 1 selects one, 6 (binary 110) selects two, and 0 is
    // the empty set. bits is captured by value because the loop variable is gone when the call
    // runs.
    for (int bits : {15, 1, 6, 0})
        cases.push_back(
            {"JobService.ListJobsByStatus", "[" + std::to_string(bits) + "]", viaMethod([&s, bits] {
                 TOrmJobObjArray d;
                 s.job.ListJobsByStatus(TJobStatusSet::fromBits(std::uint8_t(bits)), d);
                 return d;
             })});
    for (bool active : {true, false}) {
        const std::string b = active ? "[true]" : "[false]";
        cases.push_back({"JobService.ListJobs", b, viaMethod([&s, active] {
                             TOrmJobObjArray d;
                             s.job.ListJobs(active, d);
                             return d;
                         })});
        cases.push_back({"ClientService.ListClients", b, viaMethod([&s, active] {
                             TOrmClientObjArray d;
                             s.client.ListClients(active, d);
                             return d;
                         })});
        cases.push_back({"SiteService.ListSites", b, viaMethod([&s, active] {
                             TOrmSiteObjArray d;
                             s.site.ListSites(active, d);
                             return d;
                         })});
        cases.push_back({"BinService.ListBins", b, viaMethod([&s, active] {
                             TOrmBinObjArray d;
                             s.bin.ListBins(active, d);
                             return d;
                         })});
        cases.push_back({"SupplierService.ListSuppliers", b, viaMethod([&s, active] {
                             TOrmSupplierObjArray d;
                             s.supplier.ListSuppliers(active, d);
                             return d;
                         })});
    }
    for (int type : {0, 1, 2})
        cases.push_back({"StockService.ListStock", "[3," + std::to_string(type) + "]", viaMethod([&s, type] {
                             TOrmStockObjArray d;
                             s.stock.ListStock(TStockStatusSet::fromBits(3), TStockType(type), d);
                             return d;
                         })});
    // Each closure copies its ID list: ids refers to an element of the temporary list in the loop
    // header, which no longer exists when the cases run.
    for (const TIDDynArray& ids : {jobIds, someJobs, TIDDynArray{}}) {
        cases.push_back({"JobItemService.ListJobItems", "[" + idsJson(ids) + "]", viaMethod([&s, ids] {
                             TOrmJobItemObjArray d;
                             s.jobItem.ListJobItems(ids, d);
                             return d;
                         })});
        cases.push_back({"JobDocService.ListDocs", "[" + idsJson(ids) + "]", viaMethod([&s, ids] {
                             TOrmJobDocObjArray d;
                             s.jobDoc.ListDocs(ids, d);
                             return d;
                         })});
    }
    cases.push_back({"StockDocService.ListDocs", "[" + idsJson(stockIds) + "]", viaMethod([&] {
                         TOrmStockDocObjArray d;
                         s.stockDoc.ListDocs(stockIds, d);
                         return d;
                     })});
    // The two services return different record types, so each branch encodes its own and the
    // closure does without viaMethod. svc is copied because it refers to a temporary of the loop
    // header.
    for (const std::string& svc :
         {std::string("SiteDocService.ListDocs"), std::string("SiteItemService.ListSiteItems")})
        cases.push_back({svc, "[" + idsJson(siteIds) + "]", [&, svc] {
                             if (svc.starts_with("SiteDoc")) {
                                 TOrmSiteDocObjArray d;
                                 s.siteDoc.ListDocs(siteIds, d);
                                 return answerOf(d, true);
                             }
                             TOrmSiteItemObjArray d;
                             s.siteItem.ListSiteItems(siteIds, d);
                             return answerOf(d, true);
                         }});
    for (int limit : {0, 3})
        cases.push_back(
            {"UserLogsService.ListUserLogs", "[" + std::to_string(limit) + "]", viaMethod([&s, limit] {
                 TOrmUserLogsObjArray d;
                 s.userLogs.ListUserLogs(limit, d);
                 return d;
             })});
    // The bulk items have their opening moves; one gets more.
    TOrmJobItem booked;
    booked.JobID = jobIds[0];
    booked.StockID = stockIds[5];
    booked.Quantity = 2;
    ASSERT_TRUE(s.jobItem.CreateJobItem(booked));
    for (TID stockId : {stockIds[5], stockIds[7], TID(999999), TID(0)})
        cases.push_back({"StockLedgerService.ListStockMoves", "[" + std::to_string(stockId) + "]",
                         viaMethod([&s, stockId] {
                             TOrmStockMoveObjArray d;
                             s.stockLedger.ListStockMoves(stockId, d);
                             return d;
                         })});

    for (const Case& c : cases) {
        // Names the failing case. The body is cut to 60 characters because one with a long owner
        // list would bury the message.
        SCOPED_TRACE(c.path + " " + c.body.substr(0, 60));
        auto res = post(c.path, c.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        const std::string expected = c.expected();
        // Guards against a comparison that passes only because both sides are empty or cut short.
        EXPECT_GT(expected.size(), 12u);
        EXPECT_EQ(res->body, expected);
    }

    // A parameter of the wrong type is refused as by every other method.
    auto bad = post("JobItemService.ListJobItems", "[\"x\"]");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 406);
    EXPECT_NE(bad->body.find("IJobItemService.ListJobItems failed parsing aJobIDArray"), std::string::npos)
        << bad->body;
}

// Values whose columns need care on their way into the answer: texts with
// escapes on either side of the 16-byte blocks the encoder copies, control
// bytes and UTF-8, a NaN stored as NULL, the infinities, extreme amounts.
TEST_P(ListAnswersTest, AwkwardValuesTravelAsTheMethodsWriteThem) {
    server::ServiceSet& s = srv->services();
    const std::string long15 = std::string(15, 'x'), long16 = std::string(16, 'y');
    // Counting bytes from zero, the fourth text has its quote at 15, the last byte of the first
    // block, its backslash at 32, the first byte of the third, and its newline at 48. The fifth
    // has its quote at 16 and the sixth at 0, so escapes fall on both sides of a block edge.
    const std::vector<std::string> texts = {
        "",
        "a\"b\\c",
        "\x01\x1f\t\n\r\b\f ctrl",
        long15 + "\"" + long16 + "\\" + long15 + "\n",
        long16 + "\"",
        "\"" + long16 + long16,
        "Grüße € 東京 " + long16,
        std::string(40, 'z'),
    };
    const double levels[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e300, -0.5};
    // The offsets with modulo give the text columns of a row different texts and bring each text
    // into each column: stock row 7 takes texts 7, 0 and 2.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        TOrmStock st;
        st.Category = texts[i];
        st.Descr = texts[(i + 1) % texts.size()];
        st.Notes = texts[(i + 3) % texts.size()];
        // Odd rows hold the largest raw amount, even rows the smallest plus one, which is its
        // exact negative.
        st.CostPrice = Currency::fromRaw(i % 2 ? std::numeric_limits<std::int64_t>::max()
                                               : std::numeric_limits<std::int64_t>::min() + 1);
        // Five levels are spread over eight rows: row 0 gets NaN, plus and minus infinity, row 4
        // gets -0.5, NaN and plus infinity.
        st.LevelCurr = levels[i % 5];
        st.LevelMin = levels[(i + 1) % 5];
        st.LevelMax = levels[(i + 2) % 5];
        ASSERT_GT(s.stock.CreateStock(st), 0);
        TOrmClient c;
        c.FirstName = texts[i];
        c.Surname = texts[(i + 2) % texts.size()];
        ASSERT_GT(s.client.CreateClient(c), 0);
    }
    TOrmStockObjArray stock;
    s.stock.ListStock(TStockStatusSet::all(), stGeneral, stock);
    // The type is never set on the new rows, so this count also shows that they are all listed as
    // stGeneral and that no other such stock is in the database.
    ASSERT_EQ(stock.size(), texts.size());
    // The NaN has to come back as NaN through the service, otherwise the comparison below would no
    // longer cover that case.
    ASSERT_TRUE(std::isnan(stock[0].LevelCurr));
    auto res = post("StockService.ListStock", "[" + std::to_string(TStockStatusSet::all().bits()) + ",0]");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, answerOf(stock, true));
    TOrmClientObjArray clients;
    s.client.ListClients(false, clients);
    res = post("ClientService.ListClients", "[false]");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, answerOf(clients, true));
}

// A list method is given its streamed answer by its table entry, not by
// its name: a renamed method keeps it instead of quietly answering through
// whole records. The streamed answer never touches the implementation, so a
// call on an object that is no service at all still answers.
TEST_P(ListAnswersTest, AListMethodKeepsItsStreamedAnswerWhenRenamed) {
    server::fillDemoData(srv->services(), digestOf("demo"));
    services::ServerContract c = services::serverContract<IJobService>();
    // m points into c.methods, so it stays valid across streamLists only as long as that call adds
    // or removes no methods.
    auto m = std::find_if(c.methods.begin(), c.methods.end(),
                          [](const services::ServerMethod& x) { return x.name == "ListJobs"; });
    ASSERT_NE(m, c.methods.end());
    // The rename comes before streamLists, so a lookup by the old name would no longer find the
    // method. c is a local copy, and the running server still answers to ListJobs.
    m->name = "ListAllJobs";
    srv->services().streamLists(c);

    struct NoService : IInvokable {
    } none;
    std::string body = "[false]";
    wire::ArgsReader in(body);
    wire::ArrayWriter out{wire::ResultArray{}};
    m->invoke(none, in, out, nullptr);
    auto viaHttp = post("JobService.ListJobs", "[false]");
    ASSERT_TRUE(viaHttp);
    EXPECT_EQ(out.finishResult(), viaHttp->body);
}

// A list method the server has not decided about is refused when the
// server starts, instead of running on the slow path unnoticed.
TEST_P(ListAnswersTest, AListMethodWithoutAStreamedAnswerIsRefused) {
    services::ServerContract c;
    c.name = "WidgetService";
    services::ServerMethod listing;
    listing.name = "ListWidgets";
    listing.listsRecords = true;
    c.methods.push_back(listing);
    try {
        srv->services().streamLists(c);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("WidgetService.ListWidgets"), std::string::npos) << e.what();
    }
    // Other methods need no entry.
    c.methods[0].listsRecords = false;
    // The name still begins with List, so it is the flag alone that demands an entry.
    EXPECT_NO_THROW(srv->services().streamLists(c));
}

// Parameterised tests run only when their suite is instantiated; without this line none of the
// tests above would execute.
VANTORLY_ON_EVERY_ENGINE(ListAnswersTest);
