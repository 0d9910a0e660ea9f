#pragma once
// Small pieces shared by the service implementations.
#include "Store.h"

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
    return store.write([&](Tx& tx) { return tx.insert(rec); });
}

template <class R> bool readRecordInto(Store& store, TID id, R& out) {
    auto found = store.read([&](Tx& tx) { return tx.read<R>(id); });
    if (!found) return false;
    out = std::move(*found);
    return true;
}

template <class R> bool updateExisting(Store& store, const R& in) {
    if (in.ID <= 0) return false;
    R rec = forUpdate(in);
    return store.write([&](Tx& tx) { return tx.update(rec); });
}

template <class R> bool removeRecord(Store& store, TID id) {
    return store.write([&](Tx& tx) { return tx.remove<R>(id); });
}

template <class R> bool listFiltered(Store& store, const ListFilter& filter, std::vector<R>& out) {
    store.read([&](Tx& tx) {
        tx.list(filter, out);
        return true;
    });
    return true;
}

// All records, or with activeOnly those whose IsActive is set.
template <class R> bool listActive(Store& store, bool activeOnly, std::vector<R>& out) {
    ListFilter filter;
    filter.activeOnly = activeOnly;
    return listFiltered(store, filter, out);
}

// Records whose owner column is in the list, ordered by ID; an empty list gives none.
template <class R>
bool listByOwners(Store& store, std::string_view ownerColumn, const TIDDynArray& ids, std::vector<R>& out) {
    out.clear();
    if (ids.empty()) return true;
    store.read([&](Tx& tx) {
        tx.listByOwners(ownerColumn, ids, out);
        return true;
    });
    return true;
}

// Distinct non-empty texts of a column, sorted by bytes.
template <class R>
bool pickList(Store& store, std::string_view column, bool activeOnly, TRawUtf8DynArray& out) {
    store.read([&](Tx& tx) {
        tx.distinctTexts<R>(column, activeOnly, out);
        return true;
    });
    return true;
}

} // namespace vantorly::server
