// Stock items, bins and suppliers. Stock names its bin and supplier by text,
// so renaming or deleting a bin or supplier rewrites that text in the stock.
#include "ServiceHelpers.h"
#include "Services.h"

#include "Codec.h"

#include <set>

namespace vantorly::server {

namespace {

// The stock fields a batch edit may read or set: the record's own text and
// number fields. Enumerations, the audit fields and anything else are refused,
// and the SQL is built from the field table's name, never from the request.
const FieldInfo* batchField(std::string_view name) {
    int i = fieldIndex<TOrmStock>(name);
    if (i < 0) return nullptr;
    const FieldInfo& f = RecordFields<TOrmStock>[std::size_t(i)];
    if (isAuditField(f.name)) return nullptr;
    if (f.kind != FieldKind::Text && f.kind != FieldKind::Currency && f.kind != FieldKind::Double)
        return nullptr;
    return &f;
}

const FieldInfo& stockField(std::string_view name) { return *batchField(name); }

// Sets one field on the listed stock items. Every ID must exist, else nothing changes.
bool setStockField(Store& store, const TIDDynArray& ids, const FieldInfo& field, const std::string& val,
                   const std::string& usr) {
    if (ids.empty()) return false;
    std::set<TID> unique(ids.begin(), ids.end());
    std::string list = idListJson(TIDDynArray(unique.begin(), unique.end()));
    const std::string sql =
        "UPDATE \"Stock\" SET \"" + std::string(field.name) +
        "\"=?1,\"EditedBy\"=?2,\"EditedOn\"=?3 WHERE \"ID\" IN (SELECT value FROM json_each(?4))";
    TTimeLog now = TimeLogNowUtc();
    return store.write([&](Connection& db) {
        Statement& st = db.prepare(sql);
        switch (field.kind) {
        case FieldKind::Text:
            st.bindText(1, val);
            break;
        case FieldKind::Currency: {
            auto c = Currency::parse(val);
            if (!c) return false;
            st.bind(1, c->raw());
            break;
        }
        case FieldKind::Double: {
            auto d = wire::parseDouble(val);
            if (!d) return false;
            if (std::isnan(*d))
                st.bindNull(1);
            else
                st.bind(1, *d);
            break;
        }
        default:
            return false;
        }
        st.bindText(2, usr);
        st.bind(3, now.value);
        st.bindText(4, list);
        st.run();
        return std::size_t(db.changes()) == unique.size();
    });
}

std::int64_t countStockNaming(Store& store, std::string_view column, const std::string& name) {
    if (name.empty()) return 0;
    const std::string sql = "SELECT COUNT(*) FROM \"Stock\" WHERE \"" + std::string(column) + "\"=?1";
    return store.read([&](Connection& db) {
        Statement& st = db.prepare(sql);
        st.bindText(1, name);
        return st.step() ? st.int64(0) : std::int64_t(0);
    });
}

// Rewrites (or with an empty new name clears) a bin or supplier name in the stock.
void renameInStock(Connection& db, std::string_view column, const std::string& from, const std::string& to) {
    if (from.empty() || from == to) return;
    Statement& st = db.prepare("UPDATE \"Stock\" SET \"" + std::string(column) + "\"=?1 WHERE \"" +
                               std::string(column) + "\"=?2");
    st.bindText(1, to);
    st.bindText(2, from);
    st.run();
}

} // namespace

// ---- stock -----------------------------------------------------------------

bool StockServiceImpl::ListStock(TStockStatusSet StatusSet, TStockType aStockType, TOrmStockObjArray& Data) {
    const std::string sql = Sql<TOrmStock>::select() +
                            "WHERE ((1<<\"Status\") & ?1)<>0 AND (?2=2 OR \"StockType\"=?2) ORDER BY \"ID\"";
    store_.read([&](Connection& db) {
        Statement& st = db.prepare(sql);
        st.bind(1, std::int64_t(StatusSet.bits()));
        st.bind(2, std::int64_t(aStockType));
        collect(st, Data);
        return true;
    });
    return true;
}

std::int64_t StockServiceImpl::CreateStock(const TOrmStock& Data) { return createRecord(store_, Data); }
bool StockServiceImpl::ReadStock(std::int64_t aID, TOrmStock& Data) {
    return readRecordInto(store_, aID, Data);
}
bool StockServiceImpl::UpdateStock(const TOrmStock& Data) { return updateExisting(store_, Data); }

bool StockServiceImpl::DeleteStock(std::int64_t aID) {
    return store_.write([&](Connection& db) {
        if (!deleteRecord<TOrmStock>(db, aID)) return false;
        Statement& content = db.prepare("DELETE FROM \"StockDocContent\" WHERE \"DocID\" IN (SELECT \"ID\" "
                                        "FROM \"StockDoc\" WHERE \"StockID\"=?1)");
        content.bind(1, std::int64_t(aID));
        content.run();
        Statement& docs = db.prepare("DELETE FROM \"StockDoc\" WHERE \"StockID\"=?1");
        docs.bind(1, std::int64_t(aID));
        docs.run();
        return true;
    });
}

bool StockServiceImpl::CountBinUsage(const std::string& Bin, std::int64_t& Count) {
    Count = countStockNaming(store_, "Bin", Bin);
    return true;
}
bool StockServiceImpl::CountSupplierUsage(const std::string& Supplier, std::int64_t& Count) {
    Count = countStockNaming(store_, "Supplier", Supplier);
    return true;
}

bool StockServiceImpl::FetchBins(TRawUtf8DynArray& Data) {
    return pickList(store_, distinctTexts("Stock", "Bin"), Data);
}
bool StockServiceImpl::FetchCategories(TRawUtf8DynArray& Data) {
    return pickList(store_, distinctTexts("Stock", "Category"), Data);
}
bool StockServiceImpl::FetchSuppliers(TRawUtf8DynArray& Data) {
    return pickList(store_, distinctTexts("Stock", "Supplier"), Data);
}
bool StockServiceImpl::FetchManfacturers(TRawUtf8DynArray& Data) {
    return pickList(store_, distinctTexts("Stock", "Manufact"), Data);
}
bool StockServiceImpl::FetchModelNos(TRawUtf8DynArray& Data) {
    return pickList(store_, distinctTexts("Stock", "ModelNo"), Data);
}
bool StockServiceImpl::FetchUnits(TRawUtf8DynArray& Data) {
    return pickList(store_, distinctTexts("Stock", "StockUnit"), Data);
}

bool StockServiceImpl::UpdateBins(const TIDDynArray& IDArray, const std::string& Val,
                                  const std::string& Usr) {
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
    Data.clear();
    const FieldInfo* f = batchField(Field);
    if (!f) return false;
    if (f->kind == FieldKind::Text) return pickList(store_, distinctTexts("Stock", f->name), Data);
    const std::string sql = "SELECT DISTINCT \"" + std::string(f->name) + "\" FROM \"Stock\" ORDER BY 1";
    store_.read([&](Connection& db) {
        Statement& st = db.prepare(sql);
        while (st.step()) {
            if (f->kind == FieldKind::Currency)
                Data.push_back(Currency::fromRaw(st.int64(0)).toText());
            else
                Data.push_back(wire::doubleText(st.isNull(0) ? std::nan("") : st.real(0)));
        }
        return true;
    });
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
    return listWhere(store_, "WHERE (?1=0 OR \"IsActive\"<>0) ORDER BY \"ID\"", aActiveOnly ? 1 : 0, Data);
}
std::int64_t BinServiceImpl::CreateBin(const TOrmBin& Data) { return createRecord(store_, Data); }
namespace {
// Bins and suppliers are named in the stock by text. An update rewrites that
// text from the name the server holds (which is what the stock items carry;
// the client's old name only has to agree with it); a delete clears it.
template <class R>
bool updateNamedInStock(Store& store, const std::string& oldName, const R& data, std::string R::*name,
                        const char* stockColumn) {
    if (data.ID <= 0) return false;
    R rec = forUpdate(data);
    return store.write([&](Connection& db) {
        auto stored = findById<R>(db, rec.ID);
        if (!stored || (*stored).*name != oldName) return false;
        if (!updateRecord(db, rec)) return false;
        renameInStock(db, stockColumn, (*stored).*name, rec.*name);
        return true;
    });
}

template <class R>
bool deleteNamedInStock(Store& store, const R& data, std::string R::*name, const char* stockColumn) {
    return store.write([&](Connection& db) {
        auto stored = findById<R>(db, data.ID);
        if (!stored || !deleteRecord<R>(db, data.ID)) return false;
        renameInStock(db, stockColumn, (*stored).*name, "");
        return true;
    });
}
} // namespace

bool BinServiceImpl::ReadBin(std::int64_t aID, TOrmBin& Data) { return readRecordInto(store_, aID, Data); }

bool BinServiceImpl::UpdateBin(const std::string& OldBin, const TOrmBin& Data) {
    return updateNamedInStock(store_, OldBin, Data, &TOrmBin::Bin, "Bin");
}

bool BinServiceImpl::DeleteBin(const TOrmBin& Data) {
    return deleteNamedInStock(store_, Data, &TOrmBin::Bin, "Bin");
}

bool BinServiceImpl::FetchBinNames(TRawUtf8DynArray& Data) {
    return pickList(store_, distinctTexts("Bin", "Bin", " AND \"IsActive\"<>0"), Data);
}

// ---- suppliers -------------------------------------------------------------

bool SupplierServiceImpl::ListSuppliers(bool aActiveOnly, TOrmSupplierObjArray& Data) {
    return listWhere(store_, "WHERE (?1=0 OR \"IsActive\"<>0) ORDER BY \"ID\"", aActiveOnly ? 1 : 0, Data);
}
std::int64_t SupplierServiceImpl::CreateSupplier(const TOrmSupplier& Data) {
    return createRecord(store_, Data);
}
bool SupplierServiceImpl::ReadSupplier(std::int64_t aID, TOrmSupplier& Data) {
    return readRecordInto(store_, aID, Data);
}

bool SupplierServiceImpl::UpdateSupplier(const std::string& OldName, const TOrmSupplier& Data) {
    return updateNamedInStock(store_, OldName, Data, &TOrmSupplier::Name, "Supplier");
}

bool SupplierServiceImpl::DeleteSupplier(const TOrmSupplier& Data) {
    return deleteNamedInStock(store_, Data, &TOrmSupplier::Name, "Supplier");
}

bool SupplierServiceImpl::FetchSupplierNames(TRawUtf8DynArray& Data) {
    return pickList(store_, distinctTexts("Supplier", "Name", " AND \"IsActive\"<>0"), Data);
}

} // namespace vantorly::server
