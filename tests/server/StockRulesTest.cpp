// Stock names its bin and supplier by text: renames and deletes rewrite the
// stock, counts count it. Batch edits accept only the stock record's own text
// and number fields, whatever name arrives. Pick lists are distinct and sorted.
#include "ServerFixture.h"

#include "Codec.h"

#include <atomic>
#include <functional>
#include <set>
#include <thread>

using namespace vantorly;
using namespace vantorly::testing;

namespace {
// Turns the whole record into its wire JSON, so one string comparison covers whatever fields the
// codec writes. BatchEditFieldNames uses it to show that a refused edit left no trace.
std::string asJson(const TOrmStock& s) {
    wire::JsonWriter w;
    wire::write(w, s);
    return w.take();
}

// Builds a record in memory only; the ID to use afterwards is the one CreateStock returns. Bin and
// supplier are plain text, so an item can name one that has no record of its own.
TOrmStock item(const char* bin, const char* supplier, const char* category = "", TStockStatus st = ssActive,
               TStockType type = stGeneral) {
    TOrmStock s;
    s.Bin = bin;
    s.Supplier = supplier;
    s.Category = category;
    s.Status = st;
    s.StockType = type;
    return s;
}
} // namespace

// The tests expect fixed IDs such as 1 to 5, so each relies on starting with empty tables and on
// creating its records in the written order.
class StockRulesTest : public ServerTest {
protected:
    // Reads the item again through the API, so checks see what is stored and not a local copy. A
    // failed read is recorded but does not stop the test; a default record comes back.
    TOrmStock read(TID id) {
        TOrmStock s;
        EXPECT_TRUE(api->stock.ReadStock(id, s));
        return s;
    }
};

TEST_P(StockRulesTest, BinRenameAndDeleteRewriteTheStock) {
    TOrmBin bin;
    bin.Bin = "A-01";
    bin.IsActive = true;
    bin.ID = api->bin.CreateBin(bin);
    TID a = api->stock.CreateStock(item("A-01", "")), b = api->stock.CreateStock(item("A-01", ""));
    // "A-011" starts with "A-01", so a count or rewrite that matched by prefix would give 3 or
    // change this item too.
    TID other = api->stock.CreateStock(item("A-011", ""));
    // Starts at -1 so that a call which returns true without setting the count cannot pass for a
    // real result.
    std::int64_t count = -1;
    EXPECT_TRUE(api->stock.CountBinUsage("A-01", count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(api->stock.CountBinUsage("", count));
    EXPECT_EQ(count, 0);

    // The copy keeps the bin's ID and differs only in its name. The old name travels as a separate
    // argument and has to match the stored one before anything is rewritten.
    TOrmBin renamed = bin;
    renamed.Bin = "Z-99";
    EXPECT_FALSE(api->bin.UpdateBin("B-02", renamed)) << "OldBin must be the stored name";
    EXPECT_EQ(read(a).Bin, "A-01");
    EXPECT_TRUE(api->bin.UpdateBin("A-01", renamed));
    EXPECT_EQ(read(a).Bin, "Z-99");
    EXPECT_EQ(read(b).Bin, "Z-99");
    EXPECT_EQ(read(other).Bin, "A-011");
    EXPECT_TRUE(api->stock.CountBinUsage("A-01", count));
    EXPECT_EQ(count, 0);

    // Deleting goes by the record as it is now, named "Z-99". The items stay and only their bin
    // text is emptied.
    EXPECT_TRUE(api->bin.DeleteBin(renamed));
    EXPECT_EQ(read(a).Bin, "");
    EXPECT_EQ(read(other).Bin, "A-011");
    // The record is already gone, so a second delete returns false.
    EXPECT_FALSE(api->bin.DeleteBin(renamed));
}

TEST_P(StockRulesTest, SupplierRenameAndDeleteRewriteTheStock) {
    TOrmSupplier sup;
    sup.Name = "Acme";
    sup.ID = api->supplier.CreateSupplier(sup);
    TID a = api->stock.CreateStock(item("", "Acme"));
    // Differs from "Acme" only in case. Stock is matched to its supplier by exact text, unlike the
    // uniqueness check on names, which sets ASCII case aside, so this item is neither counted nor
    // renamed.
    TID other = api->stock.CreateStock(item("", "acme"));
    std::int64_t count = -1;
    EXPECT_TRUE(api->stock.CountSupplierUsage("Acme", count));
    EXPECT_EQ(count, 1);
    sup.Name = "Acme Parts";
    EXPECT_TRUE(api->supplier.UpdateSupplier("Acme", sup));
    EXPECT_EQ(read(a).Supplier, "Acme Parts");
    EXPECT_EQ(read(other).Supplier, "acme");
    EXPECT_TRUE(api->stock.CountSupplierUsage("Acme Parts", count));
    EXPECT_EQ(count, 1);
    // sup already carries the new name "Acme Parts", which is the text the item holds by now.
    EXPECT_TRUE(api->supplier.DeleteSupplier(sup));
    EXPECT_EQ(read(a).Supplier, "");
}

namespace {
// The bin and the supplier calls a name rule case needs, one table per kind.
struct NamedKind {
    const char* what;
    // Gives the new record's ID, or 0 when the name is refused.
    std::function<TID(Remotes&, const std::string& name, bool active)> create;
    // Sends a whole record built from the arguments, always with IsActive set, so updating an
    // inactive record also makes it active.
    std::function<bool(Remotes&, TID, const std::string& oldName, const std::string& name, const char* notes)>
        update;
    // Ignores the result of the read, so a record that cannot be read shows up as an unexpected
    // name in the caller's comparison.
    std::function<std::string(Remotes&, TID)> nameOf;
    // Table and column serve the raw SQL that plants shared names, which the create call would
    // refuse.
    const char* table;
    const char* column;
};

// Tests tell the kinds apart by address (kind == &Bins), so they must point at this object and not
// at a copy.
const NamedKind Bins{
    "bin",
    [](Remotes& a, const std::string& name, bool active) {
        TOrmBin b;
        b.Bin = name;
        b.IsActive = active;
        return a.bin.CreateBin(b);
    },
    [](Remotes& a, TID id, const std::string& oldName, const std::string& name, const char* notes) {
        TOrmBin b;
        b.ID = id;
        b.Bin = name;
        b.Notes = notes;
        b.IsActive = true;
        return a.bin.UpdateBin(oldName, b);
    },
    [](Remotes& a, TID id) {
        TOrmBin b;
        a.bin.ReadBin(id, b);
        return b.Bin;
    },
    "Bin",
    "Bin"};

const NamedKind Suppliers{
    "supplier",
    [](Remotes& a, const std::string& name, bool active) {
        TOrmSupplier s;
        s.Name = name;
        s.IsActive = active;
        return a.supplier.CreateSupplier(s);
    },
    [](Remotes& a, TID id, const std::string& oldName, const std::string& name, const char* notes) {
        TOrmSupplier s;
        s.ID = id;
        s.Name = name;
        s.Notes = notes;
        s.IsActive = true;
        return a.supplier.UpdateSupplier(oldName, s);
    },
    [](Remotes& a, TID id) {
        TOrmSupplier s;
        a.supplier.ReadSupplier(id, s);
        return s.Name;
    },
    "Supplier",
    "Name"};
} // namespace

// Stock names its bin and supplier by text: a second bin "A-01" would share
// the first one's stock, and deleting or renaming either would rewrite both.
// A name another record holds (ASCII case and surrounding spaces aside, an
// inactive one too) is refused on create and on a rename; what is refused
// changes nothing.
TEST_P(StockRulesTest, BinAndSupplierNamesAreUnique) {
    // Names are unique within a kind only: the second pass creates a supplier "A-01" although a
    // bin already has that name.
    for (const NamedKind* kind : {&Bins, &Suppliers}) {
        SCOPED_TRACE(kind->what);
        Remotes& a = *api;
        const TID first = kind->create(a, "A-01", true);
        ASSERT_GT(first, 0);
        // Inactive on purpose: "OLD ROOM " trims and folds to the same name and must still be
        // refused.
        const TID old = kind->create(a, "Old Room", false);
        ASSERT_GT(old, 0);
        for (const char* taken : {"A-01", "a-01", " A-01  ", "old room", "OLD ROOM "})
            EXPECT_EQ(kind->create(a, taken, true), 0) << taken;
        // Only the spaces around the name and the ASCII letters' case are set aside.
        for (const char* other : {"A-011", "A 01", "A-01\t", "Ä-01", "ä-01"})
            EXPECT_GT(kind->create(a, other, true), 0) << other;

        const TID second = kind->create(a, "B-02", true);
        ASSERT_GT(second, 0);
        // Tied to the second record by its text, so a refused rename that had already rewritten
        // the stock would be noticed here.
        TID stock = api->stock.CreateStock(kind == &Bins ? item("B-02", "") : item("", "B-02"));
        EXPECT_FALSE(kind->update(a, second, "B-02", " a-01", "renamed")) << "a rename onto a taken name";
        EXPECT_FALSE(kind->update(a, second, "B-02", "old room", "renamed")) << "onto an inactive one's";
        EXPECT_EQ(kind->nameOf(a, second), "B-02");
        EXPECT_EQ(kind == &Bins ? read(stock).Bin : read(stock).Supplier, "B-02") << "the stock not renamed";
        // Its own name in another case or with spaces is no other record's.
        EXPECT_TRUE(kind->update(a, first, "A-01", "a-01 ", "recased"));
        // The old name is still "B-02" because both earlier renames were refused, and "C-03" is
        // free.
        EXPECT_TRUE(kind->update(a, second, "B-02", "C-03", "renamed"));
    }
}

// Names shared before the rule are left as they are and reported at start,
// one warning line each; such a record can still be updated while its name
// stays, not renamed onto another's.
TEST_P(StockRulesTest, SharedNamesFromBeforeAreReportedAndStillUpdatable) {
    for (const NamedKind* kind : {&Bins, &Suppliers}) {
        const std::string t = std::string("\"") + kind->table + "\"",
                          c = std::string("\"") + kind->column + "\"";
        // Written straight into the table, past the check on names. The order gives IDs 1, 2 and
        // 3, which the warnings and updates below rely on.
        db->exec("INSERT INTO " + t + " (" + c + ",\"IsActive\") VALUES ('D-04',1)");
        db->exec("INSERT INTO " + t + " (" + c + ",\"IsActive\") VALUES ('d-04 ',0)");
        db->exec("INSERT INTO " + t + " (" + c + ",\"IsActive\") VALUES ('E-05',1)");
    }
    ::testing::internal::CaptureStderr();
    // The names are checked during start, so stderr has to be captured before this call.
    restart();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // "D-04" and "d-04 " count as one name; the warning shows it in the spelling of ID 1.
    EXPECT_NE(log.find("warning: 2 bins share the name \"D-04\" (IDs 1, 2)"), std::string::npos) << log;
    EXPECT_NE(log.find("warning: 2 suppliers share the name \"D-04\" (IDs 1, 2)"), std::string::npos) << log;
    // Only one record of each kind holds "E-05", so it must not be reported.
    EXPECT_EQ(log.find("E-05"), std::string::npos) << log;

    for (const NamedKind* kind : {&Bins, &Suppliers}) {
        SCOPED_TRACE(kind->what);
        Remotes& a = *api;
        EXPECT_TRUE(kind->update(a, 1, "D-04", "D-04", "notes only"));
        // Trimmed and case-folded, "d-04 " and "D-04" are the same name, so this is no rename,
        // even though ID 1 holds it as well.
        EXPECT_TRUE(kind->update(a, 2, "d-04 ", "D-04", "recased"));
        // ID 3 does not share the name yet, so moving onto it is a real rename and is refused.
        EXPECT_FALSE(kind->update(a, 3, "E-05", "D-04", "renamed"));
        // The old name is "D-04" now, from the recasing two steps up. Once ID 2 has moved away no
        // name is shared, which is why the next start must log no warning.
        EXPECT_TRUE(kind->update(a, 2, "D-04", "F-06", "renamed apart"));
        EXPECT_EQ(kind->nameOf(a, 2), "F-06");
    }
    ::testing::internal::CaptureStderr();
    restart();
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("share the name"), std::string::npos);
}

// Creates and renames onto one new name from many connections at once: the
// check and the write are one step, so exactly one of them gets the name.
TEST_P(StockRulesTest, ConcurrentCreatesAndRenamesGiveANameOnce) {
    for (const NamedKind* kind : {&Bins, &Suppliers}) {
        SCOPED_TRACE(kind->what);
        constexpr int Each = 8;
        std::vector<TID> renamed;
        // Created one after another before any thread starts; the threads only read the list, so
        // it needs no lock.
        for (int i = 0; i < Each; ++i)
            renamed.push_back(kind->create(*api, "R-" + std::to_string(i), true));
        std::atomic<int> ready{0}, won{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2 * Each; ++i) {
            threads.emplace_back([&, i] {
                // Each thread connects before it reports ready, so the time to connect does not
                // spread out the race.
                Remotes r(srv->port());
                ready.fetch_add(1);
                // Holds all 16 threads until the last one has arrived, so that their calls
                // overlap.
                while (ready.load() < 2 * Each)
                    std::this_thread::yield();
                // Threads 0 to 7 create and 8 to 15 rename; thread 11, for example, renames record
                // 3 from "R-3". "RACE", " race" and "Race " all reduce to one name, so they
                // compete for it.
                const bool ok = i < Each ? kind->create(r, i % 2 ? "RACE" : " race", true) > 0
                                         : kind->update(r, renamed[std::size_t(i - Each)],
                                                        "R-" + std::to_string(i - Each), "Race ", "");
                if (ok) won.fetch_add(1);
            });
        }
        // Joined before the count is read, since a running thread could still add to it.
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(won.load(), 1);
    }
}

TEST_P(StockRulesTest, ListStockByStatusSetAndType) {
    api->stock.CreateStock(item("", "", "", ssActive));                 // 1
    api->stock.CreateStock(item("", "", "", ssDiscontinued));           // 2
    api->stock.CreateStock(item("", "", "", ssObsolete));               // 3
    api->stock.CreateStock(item("", "", "", ssActive, stSerialized));   // 4
    api->stock.CreateStock(item("", "", "", ssObsolete, stSerialized)); // 5
    // One bit per status: 1 is active, 2 discontinued, 4 obsolete. Set 5 with stAll therefore
    // leaves out only item 2, and set 0 matches nothing.
    struct C {
        std::uint8_t set;
        TStockType type;
        std::vector<TID> ids;
    };
    for (const C& c : {C{1, stGeneral, {1}}, C{7, stGeneral, {1, 2, 3}}, C{1, stSerialized, {4}},
                       C{7, stSerialized, {4, 5}}, C{5, stAll, {1, 3, 4, 5}}, C{0, stGeneral, {}}}) {
        TOrmStockObjArray list;
        EXPECT_TRUE(api->stock.ListStock(TStockStatusSet::fromBits(c.set), c.type, list));
        std::vector<TID> ids;
        for (const auto& s : list)
            ids.push_back(s.ID);
        // Compares the sequences, so the list must also come in ascending ID order.
        EXPECT_EQ(ids, c.ids) << "set " << int(c.set) << " type " << int(c.type);
    }
}

TEST_P(StockRulesTest, PickListsAreDistinctNonEmptyAndSorted) {
    for (const char* cat : {"Memory", "Cables", "", "Memory", "Audio"})
        api->stock.CreateStock(item("B-2", "Zed", cat));
    api->stock.CreateStock(item("A-1", "Acme", "Cables"));
    // Reused for every call, so a call that appended to the list and did not replace it would fail
    // the next comparison.
    TRawUtf8DynArray v;
    EXPECT_TRUE(api->stock.FetchCategories(v));
    EXPECT_EQ(v, (TRawUtf8DynArray{"Audio", "Cables", "Memory"}));
    // No bin record exists yet: these names come from the stock items, while FetchBinNames below
    // reads the bin records.
    EXPECT_TRUE(api->stock.FetchBins(v));
    EXPECT_EQ(v, (TRawUtf8DynArray{"A-1", "B-2"}));
    EXPECT_TRUE(api->stock.FetchSuppliers(v));
    EXPECT_EQ(v, (TRawUtf8DynArray{"Acme", "Zed"}));
    // No item has a manufacturer, so the two suppliers left in the list must be cleared.
    EXPECT_TRUE(api->stock.FetchManfacturers(v));
    EXPECT_TRUE(v.empty());

    for (const char* name : {"C-3", "A-1", "B-2"}) {
        TOrmBin b;
        b.Bin = name;
        b.IsActive = std::string(name) != "B-2";
        api->bin.CreateBin(b);
    }
    EXPECT_TRUE(api->bin.FetchBinNames(v));
    EXPECT_EQ(v, (TRawUtf8DynArray{"A-1", "C-3"})) << "active bins only";
    TOrmJob j;
    for (const char* f : {"No power", "Cracked screen", "No power"}) {
        j.FaultDescr = f;
        api->job.CreateJob(j);
    }
    EXPECT_TRUE(api->job.ListFaults(v));
    EXPECT_EQ(v, (TRawUtf8DynArray{"Cracked screen", "No power"}));
}

// The batch-edit field name reaches SQL only as a name out of the stock
// record's field table; every other name is refused with false.
TEST_P(StockRulesTest, BatchEditFieldNames) {
    // The two items start with different categories, so a single value in FetchField after the
    // edit shows that both were changed.
    TID a = api->stock.CreateStock(item("A-1", "Acme", "Cables"));
    TID b = api->stock.CreateStock(item("A-1", "Acme", "Memory"));
    struct C {
        std::string field, value;
        bool ok;
    };
    const std::vector<C> cases = {
        {"Category", "Audio", true},
        {"Descr", "Ünïcödé '; DROP TABLE Stock; --", true},
        {"Notes", "n", true},
        {"Bin", "C-3", true},
        {"CostPrice", "12.3456", true},
        {"CostPrice", "not money", false},
        {"LevelMin", "2.5", true},
        {"LevelMax", "x", false},
        {"Status", "1", false}, // an enumeration, not text or number
        {"StockType", "1", false},
        {"CreatedBy", "me", false}, // audit fields belong to the server
        {"EditedOn", "1", false},
        {"ID", "5", false},
        {"RowID", "5", false},
        {"category", "lower case", false},
        {"", "x", false},
        {"Notes\"=1,\"Descr", "x", false},
        {"Category = 'x' --", "x", false},
    };
    // A name holding U+0000 is not even read: the call is refused (406) as
    // any text with that character is, and changes nothing.
    const std::string nul("Descr\0Notes", 11);
    const TOrmStock beforeNul = read(a);
    // The name is 5 + 1 + 5 = 11 bytes, with its length given so that the text does not end at the
    // U+0000. Here the call throws, while an unknown field name only returns false.
    EXPECT_THROW(api->stock.UpdateField({a, b}, nul, "x", "batch"), services::CallError);
    EXPECT_EQ(asJson(read(a)), asJson(beforeNul));
    for (const C& c : cases) {
        SCOPED_TRACE("field [" + c.field + "]");
        // Read anew for each case, because accepted edits of earlier cases stay in the record.
        TOrmStock before = read(a);
        EXPECT_EQ(api->stock.UpdateField({a, b}, c.field, c.value, "batch"), c.ok);
        TOrmStock after = read(a);
        // Separates a refused name from a refused value: "CostPrice" with "not money" fails as an
        // edit, yet the field itself can be fetched.
        const bool nameOk =
            std::set<std::string>{"Category", "Descr", "Notes", "Bin", "CostPrice", "LevelMin", "LevelMax"}
                .count(c.field) != 0;
        if (!c.ok) {
            EXPECT_EQ(asJson(after), asJson(before)) << "nothing changed";
        }
        if (!nameOk) {
            // Starts filled to show that a refused fetch also empties the list.
            TRawUtf8DynArray v{"stale"};
            EXPECT_FALSE(api->stock.FetchField(c.field, v));
            EXPECT_TRUE(v.empty());
        }
        if (c.ok) {
            EXPECT_EQ(after.EditedBy, "batch");
            TRawUtf8DynArray v;
            EXPECT_TRUE(api->stock.FetchField(c.field, v));
            EXPECT_EQ(v.size(), 1u);
        }
    }
    // The loop compared only the first item; this shows that the edits reached the second ID too.
    TOrmStock s = read(b);
    EXPECT_EQ(s.Category, "Audio");
    EXPECT_EQ(s.Descr, "Ünïcödé '; DROP TABLE Stock; --");
    // Currency holds ten-thousandths, so 12.3456 is raw 123456. The later "not money" case left it
    // alone.
    EXPECT_EQ(s.CostPrice, Currency::fromRaw(123456));
    EXPECT_DOUBLE_EQ(s.LevelMin, 2.5);
    TRawUtf8DynArray v;
    EXPECT_TRUE(api->stock.FetchField("CostPrice", v));
    EXPECT_EQ(v, (TRawUtf8DynArray{"12.3456"}));
    // One bad ID refuses the whole batch, so the existing item keeps its note "n".
    EXPECT_FALSE(api->stock.UpdateField({a, 999}, "Notes", "x", "batch")) << "an unknown ID changes nothing";
    EXPECT_EQ(read(a).Notes, "n");
    EXPECT_FALSE(api->stock.UpdateField({}, "Notes", "x", "batch"));
}

TEST_P(StockRulesTest, FixedBatchUpdates) {
    TID a = api->stock.CreateStock(item("", ""));
    using U =
        bool (services::RemoteStockService::*)(const TIDDynArray&, const std::string&, const std::string&);
    // Pairs each call with the record field it must write, so a method that wrote to another field
    // fails the comparison.
    struct C {
        U method;
        std::string TOrmStock::*field;
    };
    for (const C& c : {C{&services::RemoteStockService::UpdateBins, &TOrmStock::Bin},
                       C{&services::RemoteStockService::UpdateSuppliers, &TOrmStock::Supplier},
                       C{&services::RemoteStockService::UpdateCategories, &TOrmStock::Category},
                       C{&services::RemoteStockService::UpdateManfacturers, &TOrmStock::Manufact},
                       C{&services::RemoteStockService::UpdateModelNos, &TOrmStock::ModelNo},
                       C{&services::RemoteStockService::UpdateUnits, &TOrmStock::StockUnit},
                       C{&services::RemoteStockService::UpdateNotes, &TOrmStock::Notes}}) {
        EXPECT_TRUE((api->stock.*c.method)({a}, "value", "usr"));
        TOrmStock s = read(a);
        EXPECT_EQ(s.*c.field, "value");
        EXPECT_EQ(s.EditedBy, "usr");
        // The test creates a single item, so the next ID does not exist.
        EXPECT_FALSE((api->stock.*c.method)({a + 1}, "other", "usr"));
        (api->stock.*c.method)({a}, "", "usr");
    }
}

// TEST_P only defines the tests; they run for the parameters they are instantiated with here.
VANTORLY_ON_EVERY_ENGINE(StockRulesTest);
