// Every method of the record contracts over real HTTP, through the client's
// own remote proxies: records stored and read back exactly, the server's
// stamps, lists and their filters, the job workflow, lines and documents.
#include "ServerFixture.h"

#include "Codec.h"

using namespace vantorly;
using namespace vantorly::testing;

namespace {

// Turns a record into its wire text, so that two records can be compared in one assertion that
// covers each field the codec writes. A failure prints both texts, and a NaN field, which is
// unequal even to itself as a number, still matches.
template <class R> std::string json(const R& r) {
    wire::JsonWriter w;
    wire::write(w, r);
    return w.take();
}

// The record as the server should hold it: the client's fields, the server's ID and stamps.
template <class R> R asStored(R sent, const R& stored) {
    // Only the ID and the stamps are taken from the stored record. Any other field the server
    // altered, CreatedBy included, shows up as a difference in the comparison.
    sent.ID = stored.ID;
    sent.CreatedOn = stored.CreatedOn;
    // The requires test lets the template compile for record types without an EditedOn field.
    if constexpr (requires { sent.EditedOn; }) sent.EditedOn = stored.EditedOn;
    return sent;
}

// Mixes UTF-8 characters of two, three and four bytes with quotes, a backslash, a tab and line
// ends, which JSON has to escape. A fault in encoding or escaping on either side of the wire
// changes the text read back.
const std::string Tricky = "Ünïcödé €ñ 日本 😀 \"quoted\" back\\slash\ttab\r\nnew line";

// Create, read, update, list and delete of one record family.
template <class R, class Api>
void checkCrud(Api& api, R rec, auto create, auto read, auto update, auto remove, auto list, auto change) {
    // The assertions below run for six record families, so the trace tells which one failed.
    SCOPED_TRACE(std::string(RecordClassName<R>));
    rec.ID = 999;                  // ignored: the server assigns the ID
    rec.CreatedOn = TTimeLog{123}; // ignored: the server stamps
    rec.EditedOn = TTimeLog{456};
    rec.CreatedBy = "creator";
    // Taken before the create call, so that the server's stamp must lie between this moment and
    // the time read after the record comes back.
    TTimeLog before = TimeLogNowUtc();
    TID id = create(api, rec);
    ASSERT_GT(id, 0);
    EXPECT_NE(id, 999);
    R back;
    ASSERT_TRUE(read(api, id, back));
    EXPECT_EQ(back.ID, id);
    EXPECT_GE(back.CreatedOn, before);
    EXPECT_LE(back.CreatedOn, TimeLogNowUtc());
    // A new record counts as edited at its creation, so both stamps must be the same value and not
    // merely close.
    EXPECT_EQ(back.EditedOn, back.CreatedOn);
    EXPECT_EQ(json(back), json(asStored(rec, back)));

    // The edit starts from the stored record, so it carries the real ID. Starting from rec would
    // send 999.
    R edited = back;
    change(edited);
    edited.CreatedOn = TTimeLog{1}; // the creation stamp and name stay as inserted
    edited.CreatedBy = "someone else";
    ASSERT_TRUE(update(api, edited));
    R again;
    ASSERT_TRUE(read(api, id, again));
    EXPECT_EQ(again.CreatedOn, back.CreatedOn);
    EXPECT_EQ(again.CreatedBy, "creator");
    // Not strictly greater, because the update can fall within the same clock unit as the
    // creation.
    EXPECT_GE(again.EditedOn, back.EditedOn);
    // Puts the values the server must have kept, and its new edit stamp, into the sent record.
    // What remains to compare is whether the update stored every other field as sent.
    edited.CreatedOn = back.CreatedOn;
    edited.CreatedBy = "creator";
    edited.EditedOn = again.EditedOn;
    EXPECT_EQ(json(again), json(edited));

    std::vector<R> all;
    ASSERT_TRUE(list(api, all));
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const R& r) { return r.ID == id; }));

    // The copy keeps the name of the existing record and changes only the ID. For bins and
    // suppliers, whose update call also passes the name, this shows that a known name does not
    // make up for an unknown ID.
    R unknown = again;
    unknown.ID = id + 1000;
    EXPECT_FALSE(update(api, unknown));
    // The order matters: the first delete must succeed, after which reading and deleting the same
    // ID must both answer false.
    EXPECT_TRUE(remove(api, id));
    EXPECT_FALSE(read(api, id, back));
    EXPECT_FALSE(remove(api, id));
}

} // namespace

// Adds nothing to the server fixture but gives these tests a suite name of their own, which the
// instantiation at the end of the file refers to.
class ServicesTest : public ServerTest {};

TEST_P(ServicesTest, CrudOfEveryRecordFamily) {
    TOrmStock st;
    st.Category = "Cables";
    st.Descr = Tricky;
    // One above the smallest 64-bit integer. A double cannot hold this number exactly, so any
    // detour through floating point on the way would change it.
    st.CostPrice = Currency::fromRaw(-9223372036854775807LL);
    st.SalePrice = Currency::fromRaw(1);
    st.LevelCurr = 2.5;
    st.LevelMin = std::numeric_limits<double>::quiet_NaN(); // json() writes "NaN" for both sides
    st.LevelMax = 1e300;
    st.StockType = stSerialized;
    st.Status = ssObsolete;
    // checkCrud knows no service by name. The lambdas adapt the differing method names and
    // signatures to one shape, in the order create, read, update, remove, list and change. The
    // list call asks for all statuses and types, since a narrower filter could leave out this
    // obsolete, serialised item.
    checkCrud(
        *api, st, [](Remotes& a, const TOrmStock& r) { return a.stock.CreateStock(r); },
        [](Remotes& a, TID id, TOrmStock& r) { return a.stock.ReadStock(id, r); },
        [](Remotes& a, const TOrmStock& r) { return a.stock.UpdateStock(r); },
        [](Remotes& a, TID id) { return a.stock.DeleteStock(id); },
        [](Remotes& a, TOrmStockObjArray& v) { return a.stock.ListStock(TStockStatusSet::all(), stAll, v); },
        [](TOrmStock& r) {
            r.Notes = "changed";
            // A plain update may set a level below zero, and it must come back as sent.
            r.LevelCurr = -3;
        });

    TOrmBin bin;
    bin.Bin = "A-01";
    bin.Location = Tricky;
    bin.IsActive = true;
    checkCrud(
        *api, bin, [](Remotes& a, const TOrmBin& r) { return a.bin.CreateBin(r); },
        [](Remotes& a, TID id, TOrmBin& r) { return a.bin.ReadBin(id, r); },
        [](Remotes& a, const TOrmBin& r) { return a.bin.UpdateBin(r.Bin, r); },
        [](Remotes& a, TID id) {
            // The delete call takes a whole record. Only the ID is filled in, so the bin has to be
            // found by it and not by its name, which stays empty here.
            TOrmBin b;
            b.ID = id;
            return a.bin.DeleteBin(b);
        },
        [](Remotes& a, TOrmBinObjArray& v) { return a.bin.ListBins(false, v); },
        [](TOrmBin& r) { r.Location = "Back room"; });

    TOrmSupplier sup;
    sup.Name = "Acme Parts";
    sup.IsActive = true;
    checkCrud(
        *api, sup, [](Remotes& a, const TOrmSupplier& r) { return a.supplier.CreateSupplier(r); },
        [](Remotes& a, TID id, TOrmSupplier& r) { return a.supplier.ReadSupplier(id, r); },
        [](Remotes& a, const TOrmSupplier& r) { return a.supplier.UpdateSupplier(r.Name, r); },
        [](Remotes& a, TID id) {
            // As with bins, the ID alone must be enough to delete, with the name left empty.
            TOrmSupplier s;
            s.ID = id;
            return a.supplier.DeleteSupplier(s);
        },
        [](Remotes& a, TOrmSupplierObjArray& v) { return a.supplier.ListSuppliers(false, v); },
        [](TOrmSupplier& r) { r.Notes = "net 30"; });

    TOrmJob job;
    job.FirstName = "Zoë";
    job.Address = Tricky;
    job.VAT = Currency::fromRaw(150000);
    // The fraction .25 is a quarter of a day, exactly 06:00:00, so a wire format without
    // milliseconds loses nothing.
    job.JobLogged = TDateTime{45418.25};
    // Create and update store the status they are given: this job starts as completed and is
    // changed to invoiced by a plain update. The rules on the order of steps belong to the step
    // methods tested in JobWorkflow.
    job.JobStatus = jsCompleted;
    checkCrud(
        *api, job, [](Remotes& a, const TOrmJob& r) { return a.job.CreateJob(r); },
        [](Remotes& a, TID id, TOrmJob& r) { return a.job.ReadJob(id, r); },
        [](Remotes& a, const TOrmJob& r) { return a.job.UpdateJob(r); },
        [](Remotes& a, TID id) { return a.job.DeleteJob(id); },
        [](Remotes& a, TOrmJobObjArray& v) { return a.job.ListJobs(false, v); },
        [](TOrmJob& r) {
            r.Solution = "Replaced";
            r.JobStatus = jsInvoiced;
        });

    TOrmClient cl;
    cl.AccNo = "C001";
    cl.Surname = "Smith";
    cl.IsActive = true;
    checkCrud(
        *api, cl, [](Remotes& a, const TOrmClient& r) { return a.client.CreateClient(r); },
        [](Remotes& a, TID id, TOrmClient& r) { return a.client.ReadClient(id, r); },
        [](Remotes& a, const TOrmClient& r) { return a.client.UpdateClient(r); },
        [](Remotes& a, TID id) { return a.client.DeleteClient(id); },
        [](Remotes& a, TOrmClientObjArray& v) { return a.client.ListClients(false, v); },
        [](TOrmClient& r) { r.Email = "a@b.test"; });

    TOrmSite site;
    site.Name = "Head office";
    site.IsActive = true;
    // The list call passes false for active-only. That matters here because the change step makes
    // the site inactive, and the record is looked up in the list after that step.
    checkCrud(
        *api, site, [](Remotes& a, const TOrmSite& r) { return a.site.CreateSite(r); },
        [](Remotes& a, TID id, TOrmSite& r) { return a.site.ReadSite(id, r); },
        [](Remotes& a, const TOrmSite& r) { return a.site.UpdateSite(r); },
        [](Remotes& a, TID id) { return a.site.DeleteSite(id); },
        [](Remotes& a, TOrmSiteObjArray& v) { return a.site.ListSites(false, v); },
        [](TOrmSite& r) { r.IsActive = false; });
}

TEST_P(ServicesTest, ActiveOnlyListsAndStatusSets) {
    // The ID lists expected below rely on empty tables at the start: the three rounds give IDs 1,
    // 2 and 3 in each table, with 2 the inactive one.
    int n = 0;
    for (bool active : {true, false, true}) {
        const std::string name = "N-" + std::to_string(++n); // bin and supplier names are unique
        TOrmBin b;
        b.Bin = name;
        b.IsActive = active;
        api->bin.CreateBin(b);
        TOrmSupplier s;
        s.Name = name;
        s.IsActive = active;
        api->supplier.CreateSupplier(s);
        TOrmClient c;
        c.IsActive = active;
        api->client.CreateClient(c);
        TOrmSite t;
        t.IsActive = active;
        api->site.CreateSite(t);
    }
    // Keeps the order of the list, so the comparisons below check the sorting by ID as well as the
    // filter.
    auto ids = [](const auto& v) {
        std::vector<TID> out;
        for (const auto& r : v)
            out.push_back(r.ID);
        return out;
    };
    TOrmBinObjArray bins;
    api->bin.ListBins(true, bins);
    EXPECT_EQ(ids(bins), (std::vector<TID>{1, 3}));
    // The same array is passed again while it still holds two bins. The call must replace its
    // content; appending would give 1, 3, 1, 2, 3.
    api->bin.ListBins(false, bins);
    EXPECT_EQ(ids(bins), (std::vector<TID>{1, 2, 3}));
    TOrmSupplierObjArray sups;
    api->supplier.ListSuppliers(true, sups);
    EXPECT_EQ(ids(sups), (std::vector<TID>{1, 3}));
    TOrmClientObjArray clients;
    api->client.ListClients(true, clients);
    EXPECT_EQ(ids(clients), (std::vector<TID>{1, 3}));
    TOrmSiteObjArray sites;
    api->site.ListSites(true, sites);
    EXPECT_EQ(ids(sites), (std::vector<TID>{1, 3}));

    // Creates jobs 1 to 5. The status jsActive comes first and last, so that a filter on it has to
    // pick two rows that are not next to each other.
    for (TJobStatus s : {jsActive, jsCompleted, jsInvoiced, jsFinalised, jsActive}) {
        TOrmJob j;
        j.JobStatus = s;
        api->job.CreateJob(j);
    }
    // A set sent as bits, one per status: 1 active, 2 completed, 4 invoiced, 8 finalised. So 7 is
    // 1 + 2 + 4 and leaves out only job 4, while 3 gives jobs 1, 2 and 5. The empty set 0 is a
    // valid question whose answer is true with no jobs.
    struct SetCase {
        std::uint8_t bits;
        std::vector<TID> expected;
    };
    for (const SetCase& c : {SetCase{7, {1, 2, 3, 5}}, SetCase{15, {1, 2, 3, 4, 5}}, SetCase{3, {1, 2, 5}},
                             SetCase{8, {4}}, SetCase{0, {}}}) {
        TOrmJobObjArray jobs;
        EXPECT_TRUE(api->job.ListJobsByStatus(TJobStatusSet::fromBits(c.bits), jobs));
        EXPECT_EQ(ids(jobs), c.expected) << "set " << int(c.bits);
    }
    TOrmJobObjArray jobs;
    // For jobs, active-only means the status jsActive, which leaves jobs 1 and 5.
    api->job.ListJobs(true, jobs);
    EXPECT_EQ(ids(jobs), (std::vector<TID>{1, 5}));
    api->job.ListJobs(false, jobs);
    RawJson raw;
    api->job.ListJobsJSON(false, raw);
    // The raw JSON must be the very text the client's writer makes from the decoded list, so field
    // order and number format count too, not just the values.
    EXPECT_EQ(raw.json, json(jobs));
}

// Each step only from the state before it; the step's date in local time,
// EditedBy the user; anything else answers false and changes nothing.
TEST_P(ServicesTest, JobWorkflow) {
    TOrmJob j;
    // Differs from the "tech" passed to the steps, so the first accepted step has to change it
    // visibly.
    j.EditedBy = "creator";
    TID id = api->job.CreateJob(j);
    using Step = bool (services::RemoteJobService::*)(std::int64_t, const std::string&);
    // One call in the sequence: the method to run, whether it must be accepted, and the status the
    // job must have afterwards, which for a refused call is the one it had before.
    struct StepCase {
        const char* what;
        Step step;
        bool ok;
        TJobStatus after;
    };
    auto& js = api->job;
    // The order of the rows is part of the test, since each call meets the job as the earlier rows
    // left it. Starting a job leaves its status at jsActive and is seen in JobStart, which is why
    // a second start can be refused although the status did not move.
    const std::vector<StepCase> steps = {
        {"invoice an active job", &services::RemoteJobService::InvoiceJob, false, jsActive},
        {"finalise an active job", &services::RemoteJobService::FinaliseJob, false, jsActive},
        {"start", &services::RemoteJobService::StartJob, true, jsActive},
        {"start again", &services::RemoteJobService::StartJob, false, jsActive},
        {"finalise a started job", &services::RemoteJobService::FinaliseJob, false, jsActive},
        {"finish", &services::RemoteJobService::FinishJob, true, jsCompleted},
        {"finish again", &services::RemoteJobService::FinishJob, false, jsCompleted},
        {"start a completed job", &services::RemoteJobService::StartJob, false, jsCompleted},
        {"invoice", &services::RemoteJobService::InvoiceJob, true, jsInvoiced},
        {"invoice again", &services::RemoteJobService::InvoiceJob, false, jsInvoiced},
        {"finalise", &services::RemoteJobService::FinaliseJob, true, jsFinalised},
        {"finalise again", &services::RemoteJobService::FinaliseJob, false, jsFinalised},
    };
    TOrmJob before;
    ASSERT_TRUE(js.ReadJob(id, before));
    for (const StepCase& c : steps) {
        SCOPED_TRACE(c.what);
        TDateTime t0 = DateTimeNowLocal();
        EXPECT_EQ((js.*c.step)(id, "tech"), c.ok);
        TOrmJob after;
        ASSERT_TRUE(js.ReadJob(id, after));
        EXPECT_EQ(after.JobStatus, c.after);
        if (!c.ok) {
            // Compares the whole record, so a refused call may not touch even EditedBy or
            // EditedOn. The continue then keeps the old baseline, which still holds.
            EXPECT_EQ(json(after), json(before)) << "a refused step changes nothing";
            continue;
        }
        EXPECT_EQ(after.EditedBy, "tech");
        EXPECT_GE(after.EditedOn, before.EditedOn);
        // Picks the date field that the accepted step must have filled. Refused calls do not get
        // this far, so jsActive can only mean the start step here.
        TDateTime stamped = c.after == jsActive      ? after.JobStart
                            : c.after == jsCompleted ? after.JobDone
                            : c.after == jsInvoiced  ? after.JobInvoiced
                                                     : after.JobFinalised;
        // Local wall-clock time to the second (the wire carries no milliseconds).
        EXPECT_GE(stamped.value, t0.value - 1.0 / 86400);
        // One second, as a fraction of a day, is allowed on both sides. A step made at 12:00:00.7
        // may be stamped 12:00:00, which is earlier than the t0 taken just before it.
        EXPECT_LE(stamped.value, DateTimeNowLocal().value + 1.0 / 86400);
        // The accepted state becomes the baseline against which the next calls are checked.
        before = after;
    }
    EXPECT_FALSE(js.StartJob(id + 100, "tech")) << "unknown job";
}

// Booking a line: next line number, the stock item's manufacturer, a general
// item's level lowered; returning it restores the level and removes the line.
TEST_P(ServicesTest, JobAndSiteLinesMoveStock) {
    // Two items follow different rules: the general one starts at 10 and goes down by the
    // quantity, the serialised one is a single unit. Their levels are followed through the whole
    // test.
    TOrmStock general;
    general.Manufact = "Acme";
    general.LevelCurr = 10;
    TID g = api->stock.CreateStock(general);
    TOrmStock serial;
    serial.Manufact = "Lenovo";
    serial.StockType = stSerialized;
    serial.LevelCurr = 1;
    TID s = api->stock.CreateStock(serial);
    TOrmJob j;
    TID job = api->job.CreateJob(j);

    // Reads the level from the server at each call, so the checks see what was stored and not a
    // local copy.
    auto level = [&](TID id) {
        TOrmStock st;
        api->stock.ReadStock(id, st);
        return st.LevelCurr;
    };
    TOrmJobItem item;
    item.JobID = job;
    item.StockID = g;
    // This manufacturer and the line number 42 below are both to be overruled: the server takes
    // the first from the stock item and counts the second itself.
    item.Manufact = "typed by the client";
    item.Quantity = 1.5;
    item.LineNo = 42;
    EXPECT_TRUE(api->jobItem.CreateJobItem(item));
    EXPECT_TRUE(api->jobItem.CreateJobItem(item));
    item.StockID = s;
    item.Quantity = 1;
    EXPECT_TRUE(api->jobItem.CreateJobItem(item));
    // Two lines of 1.5 were booked: 10 - 1.5 - 1.5 = 7.
    EXPECT_DOUBLE_EQ(level(g), 7);
    EXPECT_DOUBLE_EQ(level(s), 0) << "the one serialised unit is booked";

    TOrmJobItemObjArray lines;
    EXPECT_TRUE(api->jobItem.ListJobItems({job}, lines));
    // Asserted and not just expected, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].LineNo, 1);
    EXPECT_EQ(lines[1].LineNo, 2);
    EXPECT_EQ(lines[2].LineNo, 3);
    EXPECT_EQ(lines[0].Manufact, "Acme");
    EXPECT_EQ(lines[2].Manufact, "Lenovo");

    item.StockID = g;
    item.JobID = job + 50;
    EXPECT_FALSE(api->jobItem.CreateJobItem(item)) << "unknown job";
    item.JobID = job;
    item.StockID = g + 50;
    EXPECT_FALSE(api->jobItem.CreateJobItem(item)) << "unknown stock item";
    // Still 7: neither of the two refused bookings may have lowered the level before it failed.
    EXPECT_DOUBLE_EQ(level(g), 7);

    TOrmJobItem returned = lines[0];
    returned.Quantity = 99; // the stored quantity is what goes back
    EXPECT_TRUE(api->jobItem.ReturnJobItem(returned));
    // The line went with the first return, so a second one must be refused. Otherwise the same
    // goods would be added to stock twice.
    EXPECT_FALSE(api->jobItem.ReturnJobItem(returned));
    // 7 + 1.5 from the stored line. Using the 99 sent by the client would give 106.
    EXPECT_DOUBLE_EQ(level(g), 8.5);
    TOrmJobItem read;
    EXPECT_FALSE(api->jobItem.ReadJobItem(lines[0].ID, read));
    ASSERT_TRUE(api->jobItem.ReadJobItem(lines[1].ID, read));
    read.Notes = "updated";
    EXPECT_TRUE(api->jobItem.UpdateJobItem(read));
    // A named variable is passed so that its value can be checked after the call.
    std::int64_t del = lines[1].ID;
    EXPECT_TRUE(api->jobItem.DeleteJobItem(del));
    EXPECT_EQ(del, lines[1].ID);
    EXPECT_DOUBLE_EQ(level(g), 8.5) << "a deleted line is not returned to stock";
    // The job still has its third line, so an empty result shows that no job IDs means no lines
    // rather than all of them. The three old entries in the array must be cleared too.
    EXPECT_TRUE(api->jobItem.ListJobItems({}, lines));
    EXPECT_TRUE(lines.empty());

    TOrmSite site;
    TID siteId = api->site.CreateSite(site);
    TOrmSiteItem si;
    si.SiteID = siteId;
    si.StockID = g;
    si.Quantity = -2.25; // a credit line raises the level
    TID line = api->siteItem.CreateSiteItem(si);
    ASSERT_GT(line, 0);
    // Booking subtracts the quantity, so a negative one adds: 8.5 - (-2.25) = 10.75.
    EXPECT_DOUBLE_EQ(level(g), 10.75);
    TOrmSiteItemObjArray siteLines;
    // The unknown site 999 adds no lines and does not make the call fail.
    EXPECT_TRUE(api->siteItem.ListSiteItems({siteId, 999}, siteLines));
    ASSERT_EQ(siteLines.size(), 1u);
    EXPECT_EQ(siteLines[0].LineNo, 1);
    ASSERT_TRUE(api->siteItem.ReadSiteItem(line, si));
    EXPECT_TRUE(api->siteItem.ReturnSiteItem(si));
    // Returning the credit line adds its negative quantity: 10.75 - 2.25 = 8.5.
    EXPECT_DOUBLE_EQ(level(g), 8.5);
    EXPECT_TRUE(api->siteItem.ListSiteItems({}, siteLines));
    EXPECT_TRUE(siteLines.empty());
}

// A serialised item is one unit: a line of any positive quantity takes it out
// (level 0), returning that line puts it back (level 1). A line of quantity 0
// takes nothing and gives nothing back; site lines follow the same rule.
TEST_P(ServicesTest, SerialisedItemIsBookedOnce) {
    TOrmStock serial;
    serial.StockType = stSerialized;
    serial.LevelCurr = 1;
    TID s = api->stock.CreateStock(serial);
    TOrmJob j;
    TID job = api->job.CreateJob(j);
    auto level = [&] {
        TOrmStock st;
        EXPECT_TRUE(api->stock.ReadStock(s, st));
        return st.LevelCurr;
    };
    // Books one line and hands back the last one listed, which is the new one because lines are
    // listed in booking order. The stored copy carries the ID that the return call needs.
    auto lineOf = [&](double quantity) {
        TOrmJobItem item;
        item.JobID = job;
        item.StockID = s;
        item.Quantity = quantity;
        EXPECT_TRUE(api->jobItem.CreateJobItem(item));
        TOrmJobItemObjArray lines;
        EXPECT_TRUE(api->jobItem.ListJobItems({job}, lines));
        return lines.back();
    };
    TOrmJobItem none = lineOf(0);
    EXPECT_DOUBLE_EQ(level(), 1) << "quantity 0 takes nothing";
    TOrmJobItem booked = lineOf(2);
    EXPECT_DOUBLE_EQ(level(), 0) << "not 1 - 2";
    // The zero line is returned while the unit is out. A rule that set the level to 1 on any
    // return would show up here.
    EXPECT_TRUE(api->jobItem.ReturnJobItem(none));
    EXPECT_DOUBLE_EQ(level(), 0) << "a zero line gives nothing back";
    EXPECT_TRUE(api->jobItem.ReturnJobItem(booked));
    EXPECT_DOUBLE_EQ(level(), 1) << "not 0 + 2";

    TOrmSite site;
    TOrmSiteItem si;
    si.SiteID = api->site.CreateSite(site);
    si.StockID = s;
    si.Quantity = 1;
    // Keeps the new line's ID in the record, so that the return call below can find it.
    si.ID = api->siteItem.CreateSiteItem(si);
    ASSERT_GT(si.ID, 0);
    EXPECT_DOUBLE_EQ(level(), 0);
    EXPECT_TRUE(api->siteItem.ReturnSiteItem(si));
    EXPECT_DOUBLE_EQ(level(), 1);
}

// Runs the same document checks for jobs, stock items and sites. Doc has to be named by the
// caller, as no parameter lets it be deduced; setOwner fills the owner field, whose name differs
// by family. Both owners must exist and have no documents yet, since the counts below are exact.
template <class Doc, class Service>
void checkDocuments(Service& docs, TID owner, TID otherOwner, auto setOwner) {
    SCOPED_TRACE(std::string(RecordClassName<Doc>));
    // Becomes 768 bytes, each byte value three times, zero included. Content cut at a zero byte or
    // treated as text would not come back equal.
    std::string every;
    for (int i = 0; i < 256 * 3; ++i)
        every.push_back(char(i));
    Doc d;
    setOwner(d, owner);
    d.DocType = "Report";
    d.FileName = "bericht é.bin";
    // Larger than a signed 32-bit integer can hold, so the size has to travel and be stored as 64
    // bits.
    d.FileSize = 3000000000; // declared, not checked
    EXPECT_TRUE(docs.SaveDoc(d, RawBlob{every}));
    d.DocType = "Photo";
    // An empty document is a valid one: it is stored, listed and read back like the others.
    EXPECT_TRUE(docs.SaveDoc(d, RawBlob{}));
    setOwner(d, otherOwner);
    EXPECT_TRUE(docs.SaveDoc(d, RawBlob{"x"}));
    setOwner(d, otherOwner + 1000);
    EXPECT_FALSE(docs.SaveDoc(d, RawBlob{"x"})) << "unknown owner";

    std::vector<Doc> list;
    EXPECT_TRUE(docs.ListDocs({owner}, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].FileName, "bericht é.bin");
    EXPECT_EQ(list[0].FileSize, 3000000000);
    EXPECT_TRUE(docs.ListDocs({otherOwner, owner}, list));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_TRUE(docs.ListDocs({}, list));
    EXPECT_TRUE(list.empty());
    // The call before emptied the list, and the entries at 0 and 1 are needed again below.
    EXPECT_TRUE(docs.ListDocs({owner}, list));

    RawBlob back;
    EXPECT_TRUE(docs.GetDoc(list[0].ID, back));
    EXPECT_EQ(back.bytes, every);
    EXPECT_TRUE(docs.GetDoc(list[1].ID, back));
    // The variable still held the 768 bytes of the first document, so this also shows that an
    // empty content replaces the old one.
    EXPECT_TRUE(back.bytes.empty());
    EXPECT_FALSE(docs.GetDoc(9999, back));
    TRawUtf8DynArray types;
    EXPECT_TRUE(docs.FetchDocTypes(types));
    // Three documents were stored with the types Report, Photo and Photo. The answer has each type
    // once, in alphabetical order.
    EXPECT_EQ(types, (TRawUtf8DynArray{"Photo", "Report"}));
    EXPECT_TRUE(docs.DeleteDoc(list[0].ID));
    EXPECT_FALSE(docs.DeleteDoc(list[0].ID));
    // The content must go together with the entry in the list.
    EXPECT_FALSE(docs.GetDoc(list[0].ID, back));
}

TEST_P(ServicesTest, DocumentsOfJobsStockAndSites) {
    TOrmJob j;
    // The same record is sent twice and makes two jobs: the first owns the main documents, the
    // second serves as the other owner.
    TID j1 = api->job.CreateJob(j), j2 = api->job.CreateJob(j);
    checkDocuments<TOrmJobDoc>(api->jobDoc, j1, j2, [](TOrmJobDoc& d, TID id) { d.JobID = id; });
    TOrmStock s;
    TID s1 = api->stock.CreateStock(s), s2 = api->stock.CreateStock(s);
    checkDocuments<TOrmStockDoc>(api->stockDoc, s1, s2, [](TOrmStockDoc& d, TID id) { d.StockID = id; });
    TOrmSite t;
    TID t1 = api->site.CreateSite(t), t2 = api->site.CreateSite(t);
    checkDocuments<TOrmSiteDoc>(api->siteDoc, t1, t2, [](TOrmSiteDoc& d, TID id) { d.SiteID = id; });

    // A deleted owner takes its documents with it.
    EXPECT_TRUE(api->job.DeleteJob(j2));
    TOrmJobDocObjArray docs;
    EXPECT_TRUE(api->jobDoc.ListDocs({j2}, docs));
    EXPECT_TRUE(docs.empty());
}

TEST_P(ServicesTest, LoginLogNewestFirst) {
    for (int i = 1; i <= 5; ++i) {
        TOrmUserLogs e;
        e.UserName = "u" + std::to_string(i);
        // A stamp from the client, which the server must replace with its own.
        e.CreatedOn = TTimeLog{5};
        TID id = api->userLogs.CreateEntry(e);
        EXPECT_EQ(id, i);
        EXPECT_EQ(e.ID, id) << "the var record comes back stored";
        EXPECT_GT(e.CreatedOn.value, 5);
    }
    TOrmUserLogsObjArray logs;
    // At most three entries, newest first: u5, u4, u3.
    EXPECT_TRUE(api->userLogs.ListUserLogs(3, logs));
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0].UserName, "u5");
    EXPECT_EQ(logs[2].UserName, "u3");
    // A limit of 0 means no limit, so all five entries come back.
    EXPECT_TRUE(api->userLogs.ListUserLogs(0, logs));
    EXPECT_EQ(logs.size(), 5u);
    // ID 1 exists and 77 does not, so the whole call is refused. Entry 1 has to survive it, or the
    // deletion of 1 and 2 below would fail as well.
    EXPECT_FALSE(api->userLogs.DeleteUserLogs({1, 77})) << "an unknown ID deletes nothing";
    EXPECT_FALSE(api->userLogs.DeleteUserLogs({}));
    // An ID given twice counts once: 5 - 2 = 3 entries remain.
    EXPECT_TRUE(api->userLogs.DeleteUserLogs({1, 2, 2}));
    EXPECT_TRUE(api->userLogs.ListUserLogs(100, logs));
    EXPECT_EQ(logs.size(), 3u);
}

TEST_P(ServicesTest, DataSurvivesARestart) {
    TOrmJob j;
    j.FaultDescr = "kept";
    TID id = api->job.CreateJob(j);
    TOrmJobDoc d;
    d.JobID = id;
    ASSERT_TRUE(api->jobDoc.SaveDoc(d, RawBlob{"content"}));
    // From here on the record, the document entry and its content can only come from what was
    // stored before the restart.
    restart();
    TOrmJob back;
    ASSERT_TRUE(api->job.ReadJob(id, back));
    EXPECT_EQ(back.FaultDescr, "kept");
    TOrmJobDocObjArray docs;
    api->jobDoc.ListDocs({id}, docs);
    ASSERT_EQ(docs.size(), 1u);
    RawBlob blob;
    EXPECT_TRUE(api->jobDoc.GetDoc(docs[0].ID, blob));
    EXPECT_EQ(blob.bytes, "content");
    // The numbering goes on after the restart, so a new job does not get the ID of the earlier
    // one.
    EXPECT_GT(api->job.CreateJob(j), id);
}

// TEST_P only defines the tests as patterns. This line creates them for each database engine, so
// everything above runs once per engine.
VANTORLY_ON_EVERY_ENGINE(ServicesTest);
