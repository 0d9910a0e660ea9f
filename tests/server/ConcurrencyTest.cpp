// Many clients at once: 32 kept-alive connections served together (the
// library's default worker count would leave some of them waiting), writes
// serialised without loss, parallel logins; two people saving one record.
#include "ServerFixture.h"

#include <barrier>
#include <functional>
#include <set>
#include <thread>

using namespace vantorly;
using namespace vantorly::testing;

namespace {

// One record family as two sessions see it: make a record (its ID), read
// it, send it back whole.
template <class R> struct Family {
    const char* name;
    // Gives the ID of the new record. The helpers below treat anything not above 0 as a failed
    // create and stop there.
    std::function<TID(Remotes&)> create;
    std::function<bool(Remotes&, TID, R&)> read;
    // Sends the whole record, including the EditedOn it was read with; that stamp decides whether
    // the save is accepted.
    std::function<bool(Remotes&, R&)> update;
    std::function<bool(Remotes&, TID)> remove;
};

// Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failed read
// the caller goes on with a default R, so its later comparisons may fail as well.
template <class R> R readBack(const Family<R>& f, Remotes& api, TID id) {
    R r;
    EXPECT_TRUE(f.read(api, id, r)) << f.name << " " << id;
    return r;
}

// Drops the first four characters of the class name and puts the rest in double quotes, so
// "TOrmJob" gives "Job" with the quotes included. The quotes keep the capitals, which PostgreSQL
// would otherwise fold to lower case.
std::string table(std::string_view recordClass) { return "\"" + std::string(recordClass.substr(4)) + "\""; }

} // namespace

// Adds nothing to the fixture, but gives these tests a suite name of their own to be instantiated
// under.
class ConcurrencyTest : public ServerTest {};

TEST_P(ConcurrencyTest, ThirtyTwoKeptAliveClientsCreateAndListTogether) {
    constexpr int Clients = 32, Rounds = 15;
    std::vector<std::unique_ptr<Remotes>> remotes;
    for (int i = 0; i < Clients; ++i)
        remotes.push_back(std::make_unique<Remotes>(srv->port()));
    // Every client connects first and holds its connection open while the
    // others connect: with fewer workers than connections this would stall.
    for (auto& r : remotes) {
        TRawUtf8DynArray v;
        ASSERT_TRUE(r->job.ListFaults(v));
    }
    // Releases the threads together once all have arrived. Its count must equal the number of
    // threads started: with fewer threads they would wait here forever.
    std::barrier start(Clients);
    // Sized before the threads start, and each thread appends only to its own inner vector, so no
    // lock is needed. The main thread reads them after the joins.
    std::vector<std::vector<TID>> ids(Clients);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < Clients; ++c) {
        // The client number is captured by value because the loop goes on changing c while the
        // threads run. What is captured by reference outlives them through the joins below.
        threads.emplace_back([&, c] {
            start.arrive_and_wait();
            // An exception that left the thread function would end the whole test program. Here it
            // counts as one failure and ends this client's remaining rounds.
            try {
                for (int i = 0; i < Rounds; ++i) {
                    TOrmJob j;
                    // Client and round make each text unique, for example "client 3 job 7", so the
                    // texts can be counted at the end to find overwritten or doubled jobs.
                    j.FaultDescr = "client " + std::to_string(c) + " job " + std::to_string(i);
                    TID id = remotes[std::size_t(c)]->job.CreateJob(j);
                    if (id <= 0) ++failures;
                    // A failed ID is stored too. Several zeros collapse into one entry of the set
                    // below, so they also pull the distinct count under 480.
                    ids[std::size_t(c)].push_back(id);
                    TOrmJobObjArray jobs;
                    if (!remotes[std::size_t(c)]->job.ListJobsByStatus(TJobStatusSet::all(), jobs))
                        ++failures;
                }
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);

    std::set<TID> distinct;
    for (const auto& v : ids)
        distinct.insert(v.begin(), v.end());
    EXPECT_EQ(distinct.size(), std::size_t(Clients * Rounds)) << "every create got its own ID";
    TOrmJobObjArray all;
    ASSERT_TRUE(api->job.ListJobsByStatus(TJobStatusSet::all(), all));
    // 32 clients times 15 rounds make 480 jobs. The exact comparison relies on the database
    // holding no jobs when the test starts.
    ASSERT_EQ(all.size(), std::size_t(Clients * Rounds)) << "no write was lost";
    std::set<std::string> faults;
    for (const auto& j : all)
        faults.insert(j.FaultDescr);
    EXPECT_EQ(faults.size(), all.size());
}

TEST_P(ConcurrencyTest, ParallelLoginsAndLineBookings) {
    constexpr int Clients = 32;
    TOrmUser u;
    // Stored in lower case while the threads log in as "TECH": the name has to match regardless of
    // case, and the record must come back with the stored spelling.
    u.UserName = "tech";
    u.UserPass = digestOf("pw");
    u.IsActive = true;
    ASSERT_GT(api->user.CreateUser(u), 0);
    TOrmStock st;
    st.LevelCurr = 1000;
    TID stock = api->stock.CreateStock(st);
    // All threads book on this one job and this one stock item, so they compete for the same level
    // and the same series of line numbers.
    TOrmJob j;
    TID job = api->job.CreateJob(j);

    std::barrier start(Clients);
    std::atomic<int> logins{0}, booked{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < Clients; ++c) {
        threads.emplace_back([&] {
            // Each thread has its own Remotes, built before the barrier so that the time this
            // takes doesn't spread out the logins.
            Remotes r(srv->port());
            start.arrive_and_wait();
            TOrmUser data;
            if (r.user.GetUser("TECH", digestOf("pw"), data) && data.UserName == "tech") ++logins;
            for (int i = 0; i < 5; ++i) {
                TOrmJobItem line;
                line.JobID = job;
                line.StockID = stock;
                line.Quantity = 1;
                if (r.jobItem.CreateJobItem(line)) ++booked;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(logins.load(), Clients);
    EXPECT_EQ(booked.load(), Clients * 5);
    TOrmStock after;
    ASSERT_TRUE(api->stock.ReadStock(stock, after));
    // 160 bookings of 1 leave 840. If two bookings read the same level and both wrote it back less
    // one, a unit would go missing from the count and the level would end above 840.
    EXPECT_DOUBLE_EQ(after.LevelCurr, 1000 - Clients * 5) << "no level update lost";
    TOrmJobItemObjArray lines;
    api->jobItem.ListJobItems({job}, lines);
    std::set<std::int64_t> lineNos;
    for (const auto& l : lines)
        lineNos.insert(l.LineNo);
    EXPECT_EQ(lineNos.size(), std::size_t(Clients * 5)) << "line numbers are never handed out twice";
}

// Two technicians open one record; the first save wins, the second is refused
// and changes nothing (it would otherwise undo the first unseen). A record
// deleted meanwhile refuses the update too; a record sent without a stamp
// (EditedOn 0, built without reading it) is written as before.
template <class R> void firstSaveWins(const Family<R>& f, Remotes& first, Remotes& second) {
    // Adds the family's name to each failure message. A failed ASSERT in this helper leaves only
    // the helper, so the caller still goes on to its next step.
    SCOPED_TRACE(f.name);
    const TID id = f.create(first);
    ASSERT_GT(id, 0);
    // Both copies are read before either is saved, so they carry the same EditedOn. That makes the
    // second save a real conflict.
    R mine = readBack(f, first, id), theirs = readBack(f, second, id);
    mine.Notes = "solution added";
    ASSERT_TRUE(f.update(first, mine));
    const R afterFirst = readBack(f, first, id);
    EXPECT_GT(afterFirst.EditedOn, theirs.EditedOn);

    theirs.Notes = "typo fixed";
    EXPECT_FALSE(f.update(second, theirs)) << "the second save of one version is refused";
    const R afterSecond = readBack(f, second, id);
    EXPECT_EQ(afterSecond.Notes, "solution added");
    // The stamp is compared as well as the text: a refused save must not even make a new version,
    // or other open editors would be refused for no change.
    EXPECT_EQ(afterSecond.EditedOn, afterFirst.EditedOn);

    // Read again, the second one saves.
    theirs = afterSecond;
    theirs.Notes = "solution added, typo fixed";
    EXPECT_TRUE(f.update(second, theirs));
    EXPECT_EQ(readBack(f, first, id).Notes, "solution added, typo fixed");

    // A current copy with only its stamp cleared, so the other fields are valid and the missing
    // stamp is the one thing being tried.
    R unread = readBack(f, first, id);
    unread.EditedOn = TTimeLog{0};
    unread.Notes = "from a client that never read it";
    EXPECT_TRUE(f.update(first, unread)) << "EditedOn 0 is not checked";
    EXPECT_EQ(readBack(f, second, id).Notes, "from a client that never read it");

    // Read just before the delete, so its stamp is the latest one and only the missing record can
    // be the reason for the refusal.
    R gone = readBack(f, second, id);
    ASSERT_TRUE(f.remove(first, id));
    gone.Notes = "too late";
    EXPECT_FALSE(f.update(second, gone)) << "deleted meanwhile";
    R none;
    // The refused update must not have created the record again under its old ID.
    EXPECT_FALSE(f.read(first, id, none));
}

// Every change gets a stamp strictly later than the stored one, so two saves
// in one second are two versions: with the stored stamp an hour ahead of the
// clock (a clock set back, a server restarted on another machine), each
// change is the stored stamp plus one second, also after a restart.
template <class R>
void stampsAreStrictlyLater(const Family<R>& f, Remotes& api, const TestDatabase& db,
                            const std::function<Remotes&()>& restarted) {
    SCOPED_TRACE(f.name);
    const TID id = f.create(api);
    ASSERT_GT(id, 0);
    R rec = readBack(f, api, id);
    rec.Notes = "one";
    ASSERT_TRUE(f.update(api, rec));
    const TTimeLog first = readBack(f, api, id).EditedOn;
    rec = readBack(f, api, id);
    rec.Notes = "two";
    ASSERT_TRUE(f.update(api, rec)) << "read again, the next save in the same second is taken";
    const TTimeLog second = readBack(f, api, id).EditedOn;
    EXPECT_GT(second, first) << "two saves in one second get stamps of their own";

    // A TDateTime counts days, so 1.0 / 24 is one hour.
    const TTimeLog ahead = TimeLogFromDateTime(
        TDateTime{TimeLogToDateTime(TimeLogNowUtc()).value + 1.0 / 24}); // an hour from now
    // Written straight to the table, past the server, because an update through the server would
    // set a stamp of its own.
    db.exec("UPDATE " + table(RecordClassName<R>) + " SET \"EditedOn\"=" + std::to_string(ahead.value) +
            " WHERE \"ID\"=" + std::to_string(id));
    rec = readBack(f, api, id);
    // The server must see the stamp written behind its back. The check is fatal because the
    // expected values below are all worked out from it.
    ASSERT_EQ(rec.EditedOn, ahead);
    ASSERT_TRUE(f.update(api, rec));
    // With 15:00:00 stored and the clock near 14:00, the save must give 15:00:01, and the one
    // after the restart 15:00:02.
    EXPECT_EQ(readBack(f, api, id).EditedOn, TimeLogNextSecond(ahead)) << "never older than the stored stamp";

    // From here on the calls go through the Remotes that the callback returns, since the restart
    // may replace the one behind api.
    Remotes& again = restarted();
    rec = readBack(f, again, id);
    ASSERT_TRUE(f.update(again, rec));
    EXPECT_EQ(readBack(f, again, id).EditedOn, TimeLogNextSecond(TimeLogNextSecond(ahead)))
        << "after a restart too";
}

class VersionsTest : public ServerTest {
protected:
    template <class R> void run(const Family<R>& f) {
        // Built anew for each family from the current port. It is used only in firstSaveWins,
        // which has to come first because the second helper restarts the server.
        Remotes other(srv->port());
        firstSaveWins(f, *api, other);
        stampsAreStrictlyLater<R>(f, *api, *db, [this]() -> Remotes& {
            // api is dereferenced after the restart, so the caller gets the object that is valid
            // then.
            restart();
            return *api;
        });
    }
    // A level of 10 covers the job line family, which books a quantity of 1 twice, once in each
    // helper.
    TID someStock() {
        TOrmStock s;
        s.LevelCurr = 10;
        s.StockType = stGeneral;
        return api->stock.CreateStock(s);
    }
};

TEST_P(VersionsTest, EveryWholeRecordUpdateIsCheckedAgainstTheVersionRead) {
    // The braces fill Family in the order of its fields: name, create, read, update, remove. Each
    // run creates two records, one per helper, and restarts the server once.
    run<TOrmJob>({"job", [](Remotes& a) { return a.job.CreateJob(TOrmJob{}); },
                  [](Remotes& a, TID id, TOrmJob& r) { return a.job.ReadJob(id, r); },
                  [](Remotes& a, TOrmJob& r) { return a.job.UpdateJob(r); },
                  [](Remotes& a, TID id) { return a.job.DeleteJob(id); }});
    run<TOrmStock>({"stock", [](Remotes& a) { return a.stock.CreateStock(TOrmStock{}); },
                    [](Remotes& a, TID id, TOrmStock& r) { return a.stock.ReadStock(id, r); },
                    [](Remotes& a, TOrmStock& r) { return a.stock.UpdateStock(r); },
                    [](Remotes& a, TID id) { return a.stock.DeleteStock(id); }});
    run<TOrmClient>({"client", [](Remotes& a) { return a.client.CreateClient(TOrmClient{}); },
                     [](Remotes& a, TID id, TOrmClient& r) { return a.client.ReadClient(id, r); },
                     [](Remotes& a, TOrmClient& r) { return a.client.UpdateClient(r); },
                     [](Remotes& a, TID id) { return a.client.DeleteClient(id); }});
    run<TOrmSite>({"site", [](Remotes& a) { return a.site.CreateSite(TOrmSite{}); },
                   [](Remotes& a, TID id, TOrmSite& r) { return a.site.ReadSite(id, r); },
                   [](Remotes& a, TOrmSite& r) { return a.site.UpdateSite(r); },
                   [](Remotes& a, TID id) { return a.site.DeleteSite(id); }});
    // Captured by reference, so each record created gets a name of its own: the two bins are B1
    // and B2.
    int bins = 0, suppliers = 0, users = 0;
    // UpdateBin also takes the old name. Passing the record's own Bin means no rename happens
    // here; renames have their own test below. The supplier family does the same with Name.
    run<TOrmBin>({"bin",
                  [&](Remotes& a) {
                      TOrmBin b;
                      b.Bin = "B" + std::to_string(++bins);
                      return a.bin.CreateBin(b);
                  },
                  [](Remotes& a, TID id, TOrmBin& r) { return a.bin.ReadBin(id, r); },
                  [](Remotes& a, TOrmBin& r) { return a.bin.UpdateBin(r.Bin, r); },
                  [](Remotes& a, TID id) {
                      // DeleteBin takes a record, and only its ID is filled in here.
                      TOrmBin b;
                      b.ID = id;
                      return a.bin.DeleteBin(b);
                  }});
    run<TOrmSupplier>({"supplier",
                       [&](Remotes& a) {
                           TOrmSupplier s;
                           s.Name = "S" + std::to_string(++suppliers);
                           return a.supplier.CreateSupplier(s);
                       },
                       [](Remotes& a, TID id, TOrmSupplier& r) { return a.supplier.ReadSupplier(id, r); },
                       [](Remotes& a, TOrmSupplier& r) { return a.supplier.UpdateSupplier(r.Name, r); },
                       [](Remotes& a, TID id) {
                           TOrmSupplier s;
                           s.ID = id;
                           return a.supplier.DeleteSupplier(s);
                       }});
    run<TOrmUser>({"user",
                   [&](Remotes& a) {
                       TOrmUser u;
                       u.UserName = "user" + std::to_string(++users);
                       u.UserPass = digestOf("pw");
                       return a.user.CreateUser(u);
                   },
                   [](Remotes& a, TID id, TOrmUser& r) { return a.user.ReadUser(id, r); },
                   [](Remotes& a, TOrmUser& r) { return a.user.UpdateUser(r); },
                   [](Remotes& a, TID id) { return a.user.DeleteUser(id); }});
    // Made once and shared by both lines of the family. They have to survive the restart inside
    // run, as the line is read and saved again after it.
    const TID job = api->job.CreateJob(TOrmJob{});
    const TID stock = someStock();
    run<TOrmJobItem>({"job line",
                      [&](Remotes& a) -> TID {
                          TOrmJobItem line;
                          line.JobID = job;
                          line.StockID = stock;
                          line.Quantity = 1;
                          // CreateJobItem only tells whether it worked, so the ID is looked up in
                          // the job's list. The first helper deletes its line before the second
                          // creates one, so the list holds just the new line each time. The return
                          // type is spelled out because 0 and the ID have different types.
                          if (!a.jobItem.CreateJobItem(line)) return 0;
                          TOrmJobItemObjArray lines;
                          a.jobItem.ListJobItems({job}, lines);
                          return lines.empty() ? 0 : lines.back().ID;
                      },
                      [](Remotes& a, TID id, TOrmJobItem& r) { return a.jobItem.ReadJobItem(id, r); },
                      [](Remotes& a, TOrmJobItem& r) { return a.jobItem.UpdateJobItem(r); },
                      [](Remotes& a, TID id) { return a.jobItem.DeleteJobItem(id); }});
}

// A booking or a return moves the level and gives the stock item a new
// EditedOn (its EditedBy stays), so an editor opened before it meets a
// changed record instead of writing the old level back unseen.
TEST_P(VersionsTest, LevelMovesMakeANewVersionOfTheStockItem) {
    TOrmStock s;
    s.LevelCurr = 10;
    s.StockType = stGeneral;
    // Differs from the line's "booker", so the check below can tell whether the booking put its
    // own name on the stock item.
    s.EditedBy = "stockman";
    const TID stock = api->stock.CreateStock(s);
    TOrmStock opened;
    ASSERT_TRUE(api->stock.ReadStock(stock, opened));
    const TID job = api->job.CreateJob(TOrmJob{});
    TOrmJobItem line;
    line.JobID = job;
    line.StockID = stock;
    line.Quantity = 3;
    line.EditedBy = "booker";
    ASSERT_TRUE(api->jobItem.CreateJobItem(line));
    TOrmStock booked;
    ASSERT_TRUE(api->stock.ReadStock(stock, booked));
    EXPECT_DOUBLE_EQ(booked.LevelCurr, 7);
    EXPECT_GT(booked.EditedOn, opened.EditedOn);
    EXPECT_EQ(booked.EditedBy, "stockman");

    // This copy still says level 10 and carries the stamp from before the booking. If it were
    // accepted, the 3 booked units would be back in stock.
    opened.Notes = "edited with the old level";
    EXPECT_FALSE(api->stock.UpdateStock(opened));
    TOrmStock after;
    ASSERT_TRUE(api->stock.ReadStock(stock, after));
    EXPECT_DOUBLE_EQ(after.LevelCurr, 7) << "the booking's level stays";

    TOrmJobItemObjArray lines;
    ASSERT_TRUE(api->jobItem.ListJobItems({job}, lines));
    ASSERT_EQ(lines.size(), 1u);
    // Uses the line as listed, which carries its stored ID. The return adds its 3 to the 7 left.
    ASSERT_TRUE(api->jobItem.ReturnJobItem(lines[0]));
    TOrmStock returned;
    ASSERT_TRUE(api->stock.ReadStock(stock, returned));
    EXPECT_DOUBLE_EQ(returned.LevelCurr, 10);
    // The level is 10 again, as in the first copy read, so the level alone can't show that
    // anything happened; the stamp does.
    EXPECT_GT(returned.EditedOn, booked.EditedOn);
    EXPECT_FALSE(api->stock.UpdateStock(booked)) << "a version before the return is refused too";
}

// Renaming or deleting a bin rewrites the Bin of its stock items; that makes
// new versions of them too (EditedBy kept), so an editor opened before the
// rename cannot write the old name back unseen. Items of other bins keep
// their version.
TEST_P(VersionsTest, BinRenamesAndDeletesMakeNewVersionsOfTheirStock) {
    TOrmBin bin;
    bin.Bin = "A-01";
    bin.IsActive = true;
    const TID binId = api->bin.CreateBin(bin);
    ASSERT_GT(binId, 0);
    // A stock item refers to its bin by name, not by ID, which is why a rename has to rewrite the
    // items. No bin record is made for B-02; it is only a name on the other item.
    auto stockIn = [&](const std::string& name) {
        TOrmStock s;
        s.StockType = stGeneral;
        s.Bin = name;
        s.EditedBy = "stockman";
        return api->stock.CreateStock(s);
    };
    const TID inBin = stockIn("A-01"), elsewhere = stockIn("B-02");
    TOrmStock opened, other;
    ASSERT_TRUE(api->stock.ReadStock(inBin, opened));
    ASSERT_TRUE(api->stock.ReadStock(elsewhere, other));

    // Read again so that the update sends the record as stored, with its ID and current stamp.
    ASSERT_TRUE(api->bin.ReadBin(binId, bin));
    // Kept before the name is overwritten, because UpdateBin needs the old name as well as the
    // record with the new one.
    const std::string oldName = bin.Bin;
    bin.Bin = "A-02";
    ASSERT_TRUE(api->bin.UpdateBin(oldName, bin));
    TOrmStock renamed;
    ASSERT_TRUE(api->stock.ReadStock(inBin, renamed));
    EXPECT_EQ(renamed.Bin, "A-02");
    EXPECT_GT(renamed.EditedOn, opened.EditedOn);
    EXPECT_EQ(renamed.EditedBy, "stockman");
    opened.Notes = "edited before the rename";
    EXPECT_FALSE(api->stock.UpdateStock(opened)) << "the old bin name is not written back";
    TOrmStock untouched;
    ASSERT_TRUE(api->stock.ReadStock(elsewhere, untouched));
    EXPECT_EQ(untouched.EditedOn, other.EditedOn);

    // The rename changed the stored bin, so it is read again before the delete. Its name is now
    // A-02, the one that has to be cleared from the item.
    ASSERT_TRUE(api->bin.ReadBin(binId, bin));
    ASSERT_TRUE(api->bin.DeleteBin(bin));
    TOrmStock cleared;
    ASSERT_TRUE(api->stock.ReadStock(inBin, cleared));
    // The item itself stays; only its bin name is emptied.
    EXPECT_EQ(cleared.Bin, "");
    EXPECT_GT(cleared.EditedOn, renamed.EditedOn);
    EXPECT_FALSE(api->stock.UpdateStock(renamed)) << "the deleted bin's name is not written back";
}

// Batch edits and workflow steps are not checked against a version (they set
// one field, or move from a status they check), but they make new versions:
// an editor opened before them meets a changed record.
TEST_P(VersionsTest, BatchEditsAndWorkflowStepsMakeNewVersions) {
    TOrmStock s;
    s.StockType = stGeneral;
    const TID stock = api->stock.CreateStock(s);
    TOrmStock opened;
    ASSERT_TRUE(api->stock.ReadStock(stock, opened));
    // Takes a list of IDs, one field with its value, and the editor's name. No stamp is passed, so
    // there is nothing to compare with the stored version.
    ASSERT_TRUE(api->stock.UpdateField({stock}, "Category", "Cables", "batch"));
    TOrmStock batched;
    ASSERT_TRUE(api->stock.ReadStock(stock, batched));
    EXPECT_GT(batched.EditedOn, opened.EditedOn);
    ASSERT_TRUE(api->stock.UpdateField({stock}, "Notes", "n", "batch")) << "a batch edit is not checked";
    TOrmStock again;
    ASSERT_TRUE(api->stock.ReadStock(stock, again));
    EXPECT_GT(again.EditedOn, batched.EditedOn);
    EXPECT_FALSE(api->stock.UpdateStock(opened));

    const TID job = api->job.CreateJob(TOrmJob{});
    TOrmJob before;
    ASSERT_TRUE(api->job.ReadJob(job, before));
    // The steps run in this order because each checks the status it starts from. They take only
    // the job's ID and a name, not a record.
    ASSERT_TRUE(api->job.StartJob(job, "tech"));
    ASSERT_TRUE(api->job.FinishJob(job, "tech"));
    TOrmJob done;
    ASSERT_TRUE(api->job.ReadJob(job, done));
    EXPECT_GT(done.EditedOn, before.EditedOn);
    EXPECT_EQ(done.JobStatus, jsCompleted);
    // This copy still has the status from before StartJob, so accepting it would undo the
    // completion. The read below confirms that it didn't.
    EXPECT_FALSE(api->job.UpdateJob(before)) << "the job as it was before the steps";
    TOrmJob stillDone;
    ASSERT_TRUE(api->job.ReadJob(job, stillDone));
    EXPECT_EQ(stillDone.JobStatus, jsCompleted);
}

// A TEST_P body runs only for a suite that has been instantiated, so each fixture class needs a
// line of its own here.
VANTORLY_ON_EVERY_ENGINE(ConcurrencyTest);
VANTORLY_ON_EVERY_ENGINE(VersionsTest);
