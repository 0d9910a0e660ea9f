#pragma once
// Small pieces shared by the service implementations.
#include "Store.h"

namespace vantorly::server {

// The server's stamps: CreatedOn on insert, EditedOn on insert and on every
// change, both UTC; whatever the client sent for them is ignored.
template <class R> R forInsert(const R& in) {
    R rec = in;
    rec.ID = 0;
    rec.CreatedOn = TimeLogNowUtc();
    if constexpr (requires { rec.EditedOn; }) rec.EditedOn = rec.CreatedOn;
    return rec;
}

// The EditedOn of a change to a record stamped `stored`: now, or the stored
// stamp plus one second when the clock has not moved past it (two changes in
// one second, a clock set back, a stamp of a server with a faster clock), so
// every stored version of a record has a stamp of its own and a later one.
inline TTimeLog changeStamp(TTimeLog stored, TTimeLog now = TimeLogNowUtc()) {
    return now > stored ? now : TimeLogNextSecond(stored);
}

// Optimistic concurrency: an update carries the EditedOn of the version it
// was made from, and is refused when the stored record has changed since. An
// EditedOn of 0 (a record built without reading it) is not checked.
template <class R> bool madeFromStored(const R& sent, const R& stored) {
    return sent.EditedOn.value == 0 || sent.EditedOn == stored.EditedOn;
}

// The record to store over `stored`: the client's fields and a new EditedOn.
template <class R> R forUpdate(const R& in, const R& stored) {
    R rec = in;
    rec.EditedOn = changeStamp(stored.EditedOn);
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

// A whole record over the stored one of its ID, when that one is still the
// version the client read (the read holds it against other writers until the
// update, so the check and the write are one step).
template <class R> bool updateExisting(Store& store, const R& in) {
    if (in.ID <= 0) return false;
    return store.write([&](Tx& tx) {
        const std::optional<R> stored = tx.read<R>(in.ID);
        if (!stored || !madeFromStored(in, *stored)) return false;
        return tx.update(forUpdate(in, *stored));
    });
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
