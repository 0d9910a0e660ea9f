// Stock items, bins and suppliers. Stock names its bin and supplier by text,
// so renaming or deleting a bin or supplier rewrites that text in the stock.
#include "ServiceHelpers.h"
#include "Services.h"
#include "StockLedger.h"

#include "Codec.h"
#include "NameKey.h"

#include <cstdio>
#include <map>
#include <set>

namespace vantorly::server {

namespace {

// The column that names a bin or a supplier.
template <class R> constexpr std::string_view nameColumn() {
    if constexpr (std::is_same_v<R, TOrmBin>)
        return "Bin";
    else
        return "Name";
}

// The stock fields a batch edit may read or set: the record's own text and
// number fields. Enumerations, the audit fields and anything else are refused,
// and the SQL is built from the field table's name, never from the request.
const FieldInfo* batchField(std::string_view name) {
    // Works on the field table only: an unknown name, an audit field or a kind outside the three
    // below all end in nullptr, which callers turn into a false answer.
    int i = fieldIndex<TOrmStock>(name);
    if (i < 0) return nullptr;
    const FieldInfo& f = RecordFields<TOrmStock>[std::size_t(i)];
    // Tx::setField stamps EditedBy and EditedOn itself next to the chosen field, so they cannot be
    // the chosen field too.
    if (isAuditField(f.name)) return nullptr;
    // These kinds match the cases setStockField converts and the ones FetchField can render as
    // text; a kind added here needs both.
    if (f.kind != FieldKind::Text && f.kind != FieldKind::Currency && f.kind != FieldKind::Double)
        return nullptr;
    return &f;
}

// For column names written in this file only: the name must be one batchField accepts, because the
// result is dereferenced without a check.
const FieldInfo& stockField(std::string_view name) { return *batchField(name); }

// Sets one field on the listed stock items. Every ID must exist, else nothing changes.
bool setStockField(Store& store, const TIDDynArray& ids, const FieldInfo& field, const std::string& val,
                   const std::string& usr) {
    if (ids.empty()) return false;
    std::set<TID> unique(ids.begin(), ids.end());
    const TIDDynArray list(unique.begin(), unique.end());
    FieldValue value;
    switch (field.kind) {
    case FieldKind::Text:
        value = val;
        break;
    case FieldKind::Currency: {
        auto c = Currency::parse(val);
        if (!c) return false;
        value = *c;
        break;
    }
    case FieldKind::Double: {
        auto d = wire::parseDouble(val);
        if (!d) return false;
        value = *d;
        break;
    }
    default:
        return false;
    }
    // A batch edit sets one field and overwrites nothing else, so it is not
    // checked against a version; its stamp is later than each item's own. A
    // new level goes into the ledger for every item it changes.
    const bool level = field.name == "LevelCurr";
    return store.write([&](Tx& tx) {
        std::vector<double> before;
        if (level)
            for (TID id : list) {
                auto stock = tx.read<TOrmStock>(id);
                if (!stock) return false;
                before.push_back(stock->LevelCurr);
            }
        const TTimeLog stamp = changeStamp(tx.latestEditedOn<TOrmStock>(list));
        if (tx.setField<TOrmStock>(list, field, value, usr, stamp) != list.size()) return false;
        if (level)
            for (std::size_t i = 0; i < list.size(); ++i)
                recordStockMove(tx, list[i], before[i], std::get<double>(value), {StockMoveReason::BatchEdit},
                                usr);
        return true;
    });
}

std::int64_t countStockNaming(Store& store, std::string_view column, const std::string& name) {
    // Stock without a bin or supplier does not count as using one.
    if (name.empty()) return 0;
    return store.read([&](Tx& tx) { return tx.countEqual<TOrmStock>(column, name); });
}

// Rewrites (or with an empty new name clears) a bin or supplier name in the
// stock. The items rewritten get a new version, as a level move gives them:
// a stock editor opened before the rename would otherwise write the old name
// back unseen.
void renameInStock(Tx& tx, std::string_view column, const std::string& from, const std::string& to) {
    if (from.empty() || from == to) return;
    const std::vector<TID> ids = tx.idsWithText<TOrmStock>(column, from);
    if (ids.empty()) return;
    tx.replaceText<TOrmStock>(column, from, to, changeStamp(tx.latestEditedOn<TOrmStock>(ids)));
}

} // namespace

// ---- stock -----------------------------------------------------------------

ListFilter StockServiceImpl::byStatus(TStockStatusSet set, TStockType type) {
    ListFilter filter;
    // The status column is set in every filter, so the status set always restricts the list; the
    // type only narrows it further.
    filter.statusColumn = "Status";
    filter.statusBits = set.bits();
    // With stAll the equal column stays empty, which means no condition on the type.
    if (type != stAll) {
        filter.equalColumn = "StockType";
        filter.equalValue = std::int64_t(type);
    }
    return filter;
}

bool StockServiceImpl::ListStock(TStockStatusSet StatusSet, TStockType aStockType, TOrmStockObjArray& Data) {
    return listFiltered(store_, byStatus(StatusSet, aStockType), Data);
}

// The level a new item is created with is its opening level in the ledger.
std::int64_t StockServiceImpl::CreateStock(const TOrmStock& Data) {
    const TOrmStock rec = forInsert(Data);
    return store_.write([&](Tx& tx) -> TID {
        const TID id = tx.insert(rec);
        if (id > 0) recordStockMove(tx, id, 0, rec.LevelCurr, {StockMoveReason::OpeningLevel}, rec.CreatedBy);
        return id;
    });
}
bool StockServiceImpl::ReadStock(std::int64_t aID, TOrmStock& Data) {
    return readRecordInto(store_, aID, Data);
}
// As updateExisting, and a level typed in the editor goes into the ledger.
bool StockServiceImpl::UpdateStock(const TOrmStock& Data) {
    if (Data.ID <= 0) return false;
    return store_.write([&](Tx& tx) {
        const std::optional<TOrmStock> stored = tx.read<TOrmStock>(Data.ID);
        if (!stored || !madeFromStored(Data, *stored)) return false;
        if (!tx.update(forUpdate(Data, *stored))) return false;
        recordStockMove(tx, Data.ID, stored->LevelCurr, Data.LevelCurr, {StockMoveReason::StockEditor},
                        Data.EditedBy);
        return true;
    });
}

bool StockServiceImpl::DeleteStock(std::int64_t aID) {
    return store_.write([&](Tx& tx) {
        if (!tx.remove<TOrmStock>(aID)) return false;
        tx.removeByOwner<TOrmStockMove>("StockID", aID);
        tx.removeContentsOf<TOrmStockDoc>("StockID", aID);
        tx.removeByOwner<TOrmStockDoc>("StockID", aID);
        return true;
    });
}

bool StockServiceImpl::CountBinUsage(const std::string& Bin, std::int64_t& Count) {
    // A count of zero is a valid answer, not a failure, hence the constant true.
    Count = countStockNaming(store_, "Bin", Bin);
    return true;
}
bool StockServiceImpl::CountSupplierUsage(const std::string& Supplier, std::int64_t& Count) {
    Count = countStockNaming(store_, "Supplier", Supplier);
    return true;
}

bool StockServiceImpl::FetchBins(TRawUtf8DynArray& Data) {
    // Reads the text the stock items carry, not the bin records that FetchBinNames reads.
    return pickList<TOrmStock>(store_, "Bin", false, Data);
}
bool StockServiceImpl::FetchCategories(TRawUtf8DynArray& Data) {
    return pickList<TOrmStock>(store_, "Category", false, Data);
}
bool StockServiceImpl::FetchSuppliers(TRawUtf8DynArray& Data) {
    return pickList<TOrmStock>(store_, "Supplier", false, Data);
}
bool StockServiceImpl::FetchManfacturers(TRawUtf8DynArray& Data) {
    return pickList<TOrmStock>(store_, "Manufact", false, Data);
}
bool StockServiceImpl::FetchModelNos(TRawUtf8DynArray& Data) {
    return pickList<TOrmStock>(store_, "ModelNo", false, Data);
}
bool StockServiceImpl::FetchUnits(TRawUtf8DynArray& Data) {
    return pickList<TOrmStock>(store_, "StockUnit", false, Data);
}

bool StockServiceImpl::UpdateBins(const TIDDynArray& IDArray, const std::string& Val,
                                  const std::string& Usr) {
    // The value is stored as text; no bin record is looked up or created for it.
    return setStockField(store_, IDArray, stockField("Bin"), Val, Usr);
}
bool StockServiceImpl::UpdateSuppliers(const TIDDynArray& IDArray, const std::string& Val,
                                       const std::string& Usr) {
    return setStockField(store_, IDArray, stockField("Supplier"), Val, Usr);
}
bool StockServiceImpl::UpdateCategories(const TIDDynArray& IDArray, const std::string& Val,
                                        const std::string& Usr) {
    return setStockField(store_, IDArray, stockField("Category"), Val, Usr);
}
bool StockServiceImpl::UpdateManfacturers(const TIDDynArray& IDArray, const std::string& Val,
                                          const std::string& Usr) {
    return setStockField(store_, IDArray, stockField("Manufact"), Val, Usr);
}
bool StockServiceImpl::UpdateModelNos(const TIDDynArray& IDArray, const std::string& Val,
                                      const std::string& Usr) {
    return setStockField(store_, IDArray, stockField("ModelNo"), Val, Usr);
}
bool StockServiceImpl::UpdateUnits(const TIDDynArray& IDArray, const std::string& Val,
                                   const std::string& Usr) {
    return setStockField(store_, IDArray, stockField("StockUnit"), Val, Usr);
}
bool StockServiceImpl::UpdateNotes(const TIDDynArray& IDArray, const std::string& Val,
                                   const std::string& Usr) {
    return setStockField(store_, IDArray, stockField("Notes"), Val, Usr);
}

bool StockServiceImpl::FetchField(const std::string& Field, TRawUtf8DynArray& Data) {
    // Cleared first, so a refused field leaves an empty list rather than old values.
    Data.clear();
    const FieldInfo* f = batchField(Field);
    if (!f) return false;
    if (f->kind == FieldKind::Text) return pickList<TOrmStock>(store_, f->name, false, Data);
    std::vector<FieldValue> values;
    store_.read([&](Tx& tx) {
        tx.distinctNumbers<TOrmStock>(f->name, values);
        // Store::read keeps the lambda's result in an optional, so the lambda has to return a
        // value.
        return true;
    });
    for (const FieldValue& v : values) {
        // Text was handled above and batchField lets only Currency and Double through besides, so
        // a value that is not Currency is a double.
        if (auto* c = std::get_if<Currency>(&v))
            Data.push_back(c->toText());
        else
            Data.push_back(wire::doubleText(std::get<double>(v)));
    }
    return true;
}

bool StockServiceImpl::UpdateField(const TIDDynArray& IDArray, const std::string& Field,
                                   const std::string& Val, const std::string& Usr) {
    const FieldInfo* f = batchField(Field);
    if (!f) return false;
    return setStockField(store_, IDArray, *f, Val, Usr);
}

// ---- bins --------------------------------------------------------------------

bool BinServiceImpl::ListBins(bool aActiveOnly, TOrmBinObjArray& Data) {
    return listActive(store_, aActiveOnly, Data);
}
namespace {
// Bins and suppliers are named in the stock by text, so none may take a name
// another one holds (NameKey: ASCII case and surrounding spaces aside; an
// inactive one counts): the two would share their stock, and renaming or
// deleting either would rewrite the other's. The check and the write are one
// step against other writers (Tx::nameTaken).
template <class R> TID createNamed(Store& store, const R& data, std::string R::*name) {
    R rec = forInsert(data);
    return store.write([&](Tx& tx) -> TID {
        if (tx.nameTaken<R>(nameColumn<R>(), rec.*name, 0)) return 0;
        return tx.insert(rec);
    });
}

// An update rewrites that text from the name the server holds (which is what
// the stock items carry; the client's old name only has to agree with it); a
// delete clears it. A record whose name stays (as NameKey compares it) may be
// updated even when another one already shares the name.
template <class R>
bool updateNamedInStock(Store& store, const std::string& oldName, const R& data, std::string R::*name,
                        const char* stockColumn) {
    if (data.ID <= 0) return false;
    return store.write([&](Tx& tx) {
        auto stored = tx.read<R>(data.ID);
        if (!stored || !madeFromStored(data, *stored) || (*stored).*name != oldName) return false;
        const R rec = forUpdate(data, *stored);
        if (!SameName((*stored).*name, rec.*name) && tx.nameTaken<R>(nameColumn<R>(), rec.*name, rec.ID))
            return false;
        if (!tx.update(rec)) return false;
        renameInStock(tx, stockColumn, (*stored).*name, rec.*name);
        return true;
    });
}

template <class R>
bool deleteNamedInStock(Store& store, const R& data, std::string R::*name, const char* stockColumn) {
    return store.write([&](Tx& tx) {
        // Read before the removal, since the name is needed afterwards; only the ID of the
        // client's data is used.
        auto stored = tx.read<R>(data.ID);
        if (!stored || !tx.remove<R>(data.ID)) return false;
        // Runs in the same transaction as the removal, so stock never keeps the name of a record
        // deleted here.
        renameInStock(tx, stockColumn, (*stored).*name, "");
        return true;
    });
}
} // namespace

std::int64_t BinServiceImpl::CreateBin(const TOrmBin& Data) {
    return createNamed(store_, Data, &TOrmBin::Bin);
}

namespace {
// One warning line for each name that several records share.
template <class R> void warnOfSharedNames(Store& store, std::string R::*name, const char* kinds) {
    std::vector<R> all;
    store.read([&](Tx& tx) {
        tx.list(ListFilter{}, all);
        return true;
    });
    std::map<std::string, std::vector<const R*>> byKey;
    for (const R& r : all)
        byKey[NameKey(r.*name)].push_back(&r);
    for (const auto& [key, records] : byKey) {
        if (records.size() < 2) continue;
        std::string ids;
        for (const R* r : records)
            ids += (ids.empty() ? "" : ", ") + std::to_string(r->ID);
        wire::JsonWriter quoted;
        quoted.string(records.front()->*name);
        const std::string line = "vantorly-server: warning: " + std::to_string(records.size()) + " " + kinds +
                                 " share the name " + quoted.take() + " (IDs " + ids +
                                 "); the stock that names it goes with each of them: rename all but one\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    std::fflush(stderr);
}
} // namespace

void warnOfSharedBinAndSupplierNames(Store& store) {
    warnOfSharedNames(store, &TOrmBin::Bin, "bins");
    warnOfSharedNames(store, &TOrmSupplier::Name, "suppliers");
}

bool BinServiceImpl::ReadBin(std::int64_t aID, TOrmBin& Data) { return readRecordInto(store_, aID, Data); }

bool BinServiceImpl::UpdateBin(const std::string& OldBin, const TOrmBin& Data) {
    return updateNamedInStock(store_, OldBin, Data, &TOrmBin::Bin, "Bin");
}

bool BinServiceImpl::DeleteBin(const TOrmBin& Data) {
    return deleteNamedInStock(store_, Data, &TOrmBin::Bin, "Bin");
}

bool BinServiceImpl::FetchBinNames(TRawUtf8DynArray& Data) {
    return pickList<TOrmBin>(store_, "Bin", true, Data);
}

// ---- suppliers -------------------------------------------------------------

bool SupplierServiceImpl::ListSuppliers(bool aActiveOnly, TOrmSupplierObjArray& Data) {
    return listActive(store_, aActiveOnly, Data);
}
std::int64_t SupplierServiceImpl::CreateSupplier(const TOrmSupplier& Data) {
    return createNamed(store_, Data, &TOrmSupplier::Name);
}
bool SupplierServiceImpl::ReadSupplier(std::int64_t aID, TOrmSupplier& Data) {
    return readRecordInto(store_, aID, Data);
}

bool SupplierServiceImpl::UpdateSupplier(const std::string& OldName, const TOrmSupplier& Data) {
    // The record's field is Name but the stock column holding it is Supplier, hence the two
    // separate arguments.
    return updateNamedInStock(store_, OldName, Data, &TOrmSupplier::Name, "Supplier");
}

bool SupplierServiceImpl::DeleteSupplier(const TOrmSupplier& Data) {
    return deleteNamedInStock(store_, Data, &TOrmSupplier::Name, "Supplier");
}

bool SupplierServiceImpl::FetchSupplierNames(TRawUtf8DynArray& Data) {
    return pickList<TOrmSupplier>(store_, "Name", true, Data);
}

} // namespace vantorly::server
