#pragma once
// Small pieces shared by the service implementations.
#include "RecordSql.h"
#include "Store.h"

#include <algorithm>

namespace vantorly::server {

// The server's stamps: CreatedOn on insert, EditedOn on insert and update,
// both UTC; whatever the client sent for them is ignored.
template <class R> R forInsert(const R& in) {
    R rec = in;
    rec.ID = 0;
    rec.CreatedOn = TimeLogNowUtc();
    if constexpr (requires { rec.EditedOn; }) rec.EditedOn = rec.CreatedOn;
    return rec;
}
template <class R> R forUpdate(const R& in) {
    R rec = in;
    rec.EditedOn = TimeLogNowUtc();
    return rec;
}

template <class R> TID createRecord(Store& store, const R& in) {
    R rec = forInsert(in);
    return store.write([&](Connection& db) { return insertRecord(db, rec); });
}

template <class R> bool readRecordInto(Store& store, TID id, R& out) {
    auto found = store.read([&](Connection& db) { return findById<R>(db, id); });
    if (!found) return false;
    out = std::move(*found);
    return true;
}

template <class R> bool updateExisting(Store& store, const R& in) {
    if (in.ID <= 0) return false;
    R rec = forUpdate(in);
    return store.write([&](Connection& db) { return updateRecord(db, rec); });
}

// Lists the records matching a WHERE/ORDER BY text of our own with one bound integer.
template <class R>
bool listWhere(Store& store, std::string_view where, std::int64_t param, std::vector<R>& out) {
    const std::string sql = Sql<R>::select() + std::string(where);
    store.read([&](Connection& db) {
        Statement& st = db.prepare(sql);
        st.bind(1, param);
        collect(st, out);
        return true;
    });
    return true;
}

// Records whose owner column is in the list, ordered by ID.
template <class R>
bool listByOwners(Store& store, std::string_view ownerColumn, const TIDDynArray& ids, std::vector<R>& out) {
    out.clear();
    if (ids.empty()) return true;
    const std::string sql = Sql<R>::select() + "WHERE \"" + std::string(ownerColumn) +
                            "\" IN (SELECT value FROM json_each(?1)) ORDER BY \"ID\"";
    std::string list = idListJson(ids);
    store.read([&](Connection& db) {
        Statement& st = db.prepare(sql);
        st.bindText(1, list);
        collect(st, out);
        return true;
    });
    return true;
}

// Runs a pick-list query (ours) that yields one text column.
inline bool pickList(Store& store, const std::string& sql, TRawUtf8DynArray& out) {
    store.read([&](Connection& db) {
        Statement& st = db.prepare(sql);
        collectTexts(st, out);
        return true;
    });
    return true;
}

// SELECT DISTINCT of a text column of a table (both names ours), non-empty, sorted.
inline std::string distinctTexts(std::string_view table, std::string_view column,
                                 std::string_view extraWhere = {}) {
    return "SELECT DISTINCT \"" + std::string(column) + "\" FROM \"" + std::string(table) + "\" WHERE \"" +
           std::string(column) + "\"<>''" + std::string(extraWhere) + " ORDER BY 1";
}

} // namespace vantorly::server
