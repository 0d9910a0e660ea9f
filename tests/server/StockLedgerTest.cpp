// The stock ledger: every change of a stock item's level writes one move in
// the same transaction, so the moves of an item add up to its level; the
// migration opens the ledger with the levels stored before it; the low-stock
// list holds the active items with a positive minimum and a finite level at
// or below it.
#include "ServerFixture.h"

#include <atomic>
#include <barrier>
#include <cmath>
#include <map>
#include <set>
#include <thread>

using namespace vantorly;
using namespace vantorly::testing;

namespace {

struct Expected {
    const char* reason;
    double change;
    double levelAfter;
    TID job, site;
    std::int64_t lineNo;
    const char* user;
};

} // namespace

class StockLedgerTest : public ServerTest {
protected:
    TOrmStockMoveObjArray moves(TID stock) {
        TOrmStockMoveObjArray out;
        EXPECT_TRUE(api->ledger.ListStockMoves(stock, out));
        return out;
    }
    double level(TID stock) {
        TOrmStock s;
        EXPECT_TRUE(api->stock.ReadStock(stock, s));
        return s.LevelCurr;
    }
    // The sum of the item's changes equals its level, and each move's level
    // after is the running sum (oldest first).
    void expectHistoryAddsUp(TID stock) {
        const TOrmStockMoveObjArray all = moves(stock);
        double running = 0;
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            running += it->Change;
            EXPECT_EQ(it->LevelAfter, running) << "move " << it->ID << " of item " << stock;
        }
        EXPECT_EQ(running, level(stock)) << "item " << stock;
    }
    TID createStock(double levelCurr, TStockType type = stGeneral, const char* by = "creator") {
        TOrmStock s;
        s.LevelCurr = levelCurr;
        s.StockType = type;
        s.CreatedBy = by;
        s.EditedBy = by;
        return api->stock.CreateStock(s);
    }
};

// Creation, booking and returning on a job and a site, the stock editor and a
// batch edit each write one move with their reason, line and user; a change
// that keeps the level writes none.
TEST_P(StockLedgerTest, EveryLevelChangeWritesOneMove) {
    const TID stock = createStock(10);
    const TID job = api->job.CreateJob(TOrmJob{});
    TOrmSite siteRec;
    siteRec.Name = "North";
    const TID site = api->site.CreateSite(siteRec);
    ASSERT_GT(job, 0);
    ASSERT_GT(site, 0);

    TOrmJobItem jl;
    jl.JobID = job;
    jl.StockID = stock;
    jl.Quantity = 3;
    jl.CreatedBy = "booker";
    ASSERT_TRUE(api->jobItem.CreateJobItem(jl));
    TOrmSiteItem sl;
    sl.SiteID = site;
    sl.StockID = stock;
    sl.Quantity = 2.5;
    sl.CreatedBy = "fitter";
    ASSERT_GT(api->siteItem.CreateSiteItem(sl), 0);

    TOrmJobItemObjArray jobLines;
    ASSERT_TRUE(api->jobItem.ListJobItems({job}, jobLines));
    ASSERT_EQ(jobLines.size(), 1u);
    jobLines[0].EditedBy = "returner";
    ASSERT_TRUE(api->jobItem.ReturnJobItem(jobLines[0]));
    TOrmSiteItemObjArray siteLines;
    ASSERT_TRUE(api->siteItem.ListSiteItems({site}, siteLines));
    ASSERT_EQ(siteLines.size(), 1u);
    siteLines[0].EditedBy = "site returner";
    ASSERT_TRUE(api->siteItem.ReturnSiteItem(siteLines[0]));

    TOrmStock edited;
    ASSERT_TRUE(api->stock.ReadStock(stock, edited));
    edited.Notes = "only the notes";
    edited.EditedBy = "clerk";
    ASSERT_TRUE(api->stock.UpdateStock(edited));
    ASSERT_TRUE(api->stock.ReadStock(stock, edited));
    edited.LevelCurr = 20;
    edited.EditedBy = "counter";
    ASSERT_TRUE(api->stock.UpdateStock(edited));
    ASSERT_TRUE(api->stock.UpdateField({stock}, "LevelCurr", "7", "batcher"));
    ASSERT_TRUE(api->stock.UpdateField({stock}, "LevelCurr", "7", "batcher again"));
    ASSERT_TRUE(api->stock.UpdateField({stock}, "Notes", "batch notes", "batcher"));

    const std::vector<Expected> expected = {
        {"Batch edit", -13, 7, 0, 0, 0, "batcher"},
        {"Stock editor", 10, 20, 0, 0, 0, "counter"},
        {"Returned from site", 2.5, 10, 0, site, 1, "site returner"},
        {"Returned from job", 3, 7.5, job, 0, 1, "returner"},
        {"Booked on site", -2.5, 4.5, 0, site, 1, "fitter"},
        {"Booked on job", -3, 7, job, 0, 1, "booker"},
        {"Opening level", 10, 10, 0, 0, 0, "creator"},
    };
    const TOrmStockMoveObjArray got = moves(stock);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].reason);
        EXPECT_EQ(got[i].StockID, stock);
        EXPECT_EQ(got[i].Reason, expected[i].reason);
        EXPECT_EQ(got[i].Change, expected[i].change);
        EXPECT_EQ(got[i].LevelAfter, expected[i].levelAfter);
        EXPECT_EQ(got[i].JobID, expected[i].job);
        EXPECT_EQ(got[i].SiteID, expected[i].site);
        EXPECT_EQ(got[i].LineNo, expected[i].lineNo);
        EXPECT_EQ(got[i].UserName, expected[i].user);
        EXPECT_GT(got[i].CreatedOn.value, 0);
    }
    expectHistoryAddsUp(stock);
}

// A serialised item's booking sets its level to 0 and its return back to 1;
// both are moves. An item created at level 0 has no opening move.
TEST_P(StockLedgerTest, SerialisedItemsAndEmptyItems) {
    const TID serial = createStock(1, stSerialized);
    const TID empty = createStock(0);
    EXPECT_TRUE(moves(empty).empty());
    const TID job = api->job.CreateJob(TOrmJob{});
    TOrmJobItem line;
    line.JobID = job;
    line.StockID = serial;
    line.Quantity = 4;
    ASSERT_TRUE(api->jobItem.CreateJobItem(line));
    EXPECT_EQ(level(serial), 0);
    TOrmJobItemObjArray lines;
    ASSERT_TRUE(api->jobItem.ListJobItems({job}, lines));
    ASSERT_TRUE(api->jobItem.ReturnJobItem(lines.at(0)));
    const TOrmStockMoveObjArray got = moves(serial);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Reason, "Returned from job");
    EXPECT_EQ(got[0].Change, 1);
    EXPECT_EQ(got[1].Reason, "Booked on job");
    EXPECT_EQ(got[1].Change, -1);
    EXPECT_EQ(got[2].Reason, "Opening level");
    expectHistoryAddsUp(serial);
}

// An item that does not exist has an empty history, not an error; deleting
// an item takes its history with it.
TEST_P(StockLedgerTest, HistoryOfAMissingOrDeletedItemIsEmpty) {
    for (TID id : {TID(0), TID(-5), TID(987654)}) {
        TOrmStockMoveObjArray out(1);
        EXPECT_TRUE(api->ledger.ListStockMoves(id, out)) << id;
        EXPECT_TRUE(out.empty()) << id;
    }
    const TID stock = createStock(4);
    ASSERT_EQ(moves(stock).size(), 1u);
    ASSERT_TRUE(api->stock.DeleteStock(stock));
    EXPECT_TRUE(moves(stock).empty());
}

// Active items with a positive minimum and a finite level at or below it;
// a level NaN (stored as NULL) is left out, never taken for 0.
TEST_P(StockLedgerTest, LowStockListsActiveItemsAtOrBelowAPositiveMinimum) {
    struct Case {
        const char* name;
        double levelCurr, levelMin;
        TStockStatus status;
        bool nan;
        bool listed;
    };
    const Case cases[] = {
        {"below", 1, 5, ssActive, false, true},       {"at", 5, 5, ssActive, false, true},
        {"negative", -2, 1, ssActive, false, true},   {"above", 6, 5, ssActive, false, false},
        {"no minimum", 0, 0, ssActive, false, false}, {"discontinued", 1, 5, ssDiscontinued, false, false},
        {"obsolete", 1, 5, ssObsolete, false, false}, {"level NaN", 0, 5, ssActive, true, false},
    };
    std::map<TID, const Case*> byId;
    for (const Case& c : cases) {
        TOrmStock s;
        s.Descr = c.name;
        s.LevelCurr = c.levelCurr;
        s.LevelMin = c.levelMin;
        s.Status = c.status;
        const TID id = api->stock.CreateStock(s);
        ASSERT_GT(id, 0);
        if (c.nan) db->exec("UPDATE \"Stock\" SET \"LevelCurr\"=NULL WHERE \"ID\"=" + std::to_string(id));
        byId[id] = &c;
    }
    TOrmStockObjArray low;
    ASSERT_TRUE(api->ledger.ListLowStock(low));
    std::set<std::string> listed;
    for (const TOrmStock& s : low)
        listed.insert(s.Descr);
    for (const Case& c : cases)
        EXPECT_EQ(listed.count(c.name) == 1, c.listed) << c.name;
}

// A database from before the ledger gets one "Opening level" move for every
// item whose level is a finite number other than 0, and its history adds up
// from then on.
TEST_P(StockLedgerTest, TheMigrationOpensTheLedgerWithTheStoredLevels) {
    const TID stocked = createStock(12.5);
    const TID negative = createStock(-3);
    const TID empty = createStock(0);
    const TID unknown = createStock(8);
    db->exec("UPDATE \"Stock\" SET \"LevelCurr\"=NULL WHERE \"ID\"=" + std::to_string(unknown));
    http.reset();
    api.reset();
    srv.reset();
    db->exec("DROP TABLE \"StockMove\"");
    db->exec("UPDATE \"SchemaVersion\" SET \"Version\"=1");
    restart();
    EXPECT_EQ(db->queryText("SELECT \"Version\" FROM \"SchemaVersion\""),
              std::to_string(server::Store::SchemaVersion));

    for (auto [id, lvl] : {std::pair{stocked, 12.5}, std::pair{negative, -3.0}}) {
        const TOrmStockMoveObjArray got = moves(id);
        ASSERT_EQ(got.size(), 1u) << id;
        EXPECT_EQ(got[0].Reason, "Opening level");
        EXPECT_EQ(got[0].Change, lvl);
        EXPECT_EQ(got[0].LevelAfter, lvl);
        expectHistoryAddsUp(id);
    }
    EXPECT_TRUE(moves(empty).empty());
    EXPECT_TRUE(moves(unknown).empty());
    EXPECT_TRUE(std::isnan(level(unknown))) << "shown as stored";

    const TID job = api->job.CreateJob(TOrmJob{});
    TOrmJobItem line;
    line.JobID = job;
    line.StockID = stocked;
    line.Quantity = 2;
    ASSERT_TRUE(api->jobItem.CreateJobItem(line));
    EXPECT_EQ(moves(stocked).size(), 2u);
    expectHistoryAddsUp(stocked);
}

// 32 clients book and return lines on the same few items at once: every
// item's moves still add up to its level, one move per level change.
TEST_P(StockLedgerTest, ThirtyTwoClientsBookingAndReturningKeepTheHistoryAddingUp) {
    constexpr int Clients = 32, Rounds = 6;
    std::vector<TID> items;
    for (double lvl : {100.0, 50.0, 7.0})
        items.push_back(createStock(lvl));
    const TID job = api->job.CreateJob(TOrmJob{});
    TOrmSite siteRec;
    siteRec.Name = "South";
    const TID site = api->site.CreateSite(siteRec);

    std::barrier start(Clients);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < Clients; ++c) {
        threads.emplace_back([&, c] {
            Remotes r(srv->port());
            start.arrive_and_wait();
            for (int i = 0; i < Rounds; ++i) {
                const TID stock = items[std::size_t(c + i) % items.size()];
                if (c % 2 == 0) {
                    TOrmJobItem line;
                    line.JobID = job;
                    line.StockID = stock;
                    line.Quantity = 1 + (c + i) % 3;
                    if (!r.jobItem.CreateJobItem(line)) ++failures;
                } else {
                    TOrmSiteItem line;
                    line.SiteID = site;
                    line.StockID = stock;
                    line.Quantity = 1 + (c + i) % 2;
                    if (r.siteItem.CreateSiteItem(line) <= 0) ++failures;
                }
            }
            // Every other client returns what it booked on its job or site.
            if (c % 4 == 0) {
                TOrmJobItemObjArray lines;
                if (!r.jobItem.ListJobItems({job}, lines)) ++failures;
                for (std::size_t k = std::size_t(c / 4); k < lines.size(); k += Clients / 4)
                    r.jobItem.ReturnJobItem(lines[k]); // another client may have returned it first
            } else if (c % 4 == 1) {
                TOrmSiteItemObjArray lines;
                if (!r.siteItem.ListSiteItems({site}, lines)) ++failures;
                for (std::size_t k = std::size_t(c / 4); k < lines.size(); k += Clients / 4)
                    r.siteItem.ReturnSiteItem(lines[k]); // another client may have returned it first
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    TOrmJobItemObjArray jobLines;
    TOrmSiteItemObjArray siteLines;
    ASSERT_TRUE(api->jobItem.ListJobItems({job}, jobLines));
    ASSERT_TRUE(api->siteItem.ListSiteItems({site}, siteLines));
    std::size_t allMoves = 0;
    for (TID stock : items) {
        expectHistoryAddsUp(stock);
        allMoves += moves(stock).size();
    }
    // Opening, one booking per line booked, one return per line gone.
    const std::size_t booked = std::size_t(Clients * Rounds);
    const std::size_t returned = booked - jobLines.size() - siteLines.size();
    EXPECT_EQ(allMoves, items.size() + booked + returned);
}

VANTORLY_ON_EVERY_ENGINE(StockLedgerTest);
