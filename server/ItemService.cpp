// Stock lines booked on jobs and sites. Booking a line takes it out of stock
// (a general item's level goes down by the quantity; a serialised item is one
// unit, so a line of any positive quantity sets its level to 0), returning it
// puts it back (a serialised item's level to 1).
#include "ServiceHelpers.h"
#include "Services.h"

#include <cmath>

namespace vantorly::server {

namespace {

template <class Item> struct LineOwner;
template <> struct LineOwner<TOrmJobItem> {
    static constexpr const char* exists = "SELECT 1 FROM \"Job\" WHERE \"ID\"=?1";
    static constexpr const char* nextLine =
        "SELECT COALESCE(MAX(\"LineNo\"),0)+1 FROM \"JobItem\" WHERE \"JobID\"=?1";
    static std::int64_t owner(const TOrmJobItem& i) { return i.JobID; }
};
template <> struct LineOwner<TOrmSiteItem> {
    static constexpr const char* exists = "SELECT 1 FROM \"Site\" WHERE \"ID\"=?1";
    static constexpr const char* nextLine =
        "SELECT COALESCE(MAX(\"LineNo\"),0)+1 FROM \"SiteItem\" WHERE \"SiteID\"=?1";
    static std::int64_t owner(const TOrmSiteItem& i) { return i.SiteID; }
};

void setStockLevel(Connection& db, const TOrmStock& stock, const char* sql, double value) {
    Statement& st = db.prepare(sql);
    st.bind(1, value);
    st.bind(2, std::int64_t(stock.ID));
    st.run();
}

// delta < 0 takes the quantity out of stock, delta > 0 puts it back.
void moveStockLevel(Connection& db, const TOrmStock& stock, double delta) {
    if (stock.StockType == stGeneral)
        setStockLevel(db, stock, "UPDATE \"Stock\" SET \"LevelCurr\"=\"LevelCurr\"+?1 WHERE \"ID\"=?2",
                      delta);
    else if (stock.StockType == stSerialized && delta != 0)
        setStockLevel(db, stock, "UPDATE \"Stock\" SET \"LevelCurr\"=?1 WHERE \"ID\"=?2",
                      delta < 0 ? 0.0 : 1.0);
}

// The owner and the stock item must exist; the line gets the owner's next
// line number and the stock item's manufacturer.
template <class Item> TID bookLine(Store& store, const Item& in) {
    if (!std::isfinite(in.Quantity)) return 0;
    Item line = forInsert(in);
    return store.write([&](Connection& db) -> TID {
        Statement& owner = db.prepare(LineOwner<Item>::exists);
        owner.bind(1, LineOwner<Item>::owner(line));
        if (!owner.step()) return 0;
        auto stock = findById<TOrmStock>(db, line.StockID);
        if (!stock) return 0;
        Statement& next = db.prepare(LineOwner<Item>::nextLine);
        next.bind(1, LineOwner<Item>::owner(line));
        line.LineNo = next.step() ? next.int64(0) : 1;
        line.Manufact = stock->Manufact;
        moveStockLevel(db, *stock, -line.Quantity);
        return insertRecord(db, line);
    });
}

// Removes the line as stored (the client's copy only names it) and restores the level.
template <class Item> bool returnLine(Store& store, TID id) {
    return store.write([&](Connection& db) {
        auto line = findById<Item>(db, id);
        if (!line || !deleteRecord<Item>(db, id)) return false;
        if (auto stock = findById<TOrmStock>(db, line->StockID)) moveStockLevel(db, *stock, line->Quantity);
        return true;
    });
}

} // namespace

bool JobItemServiceImpl::ListJobItems(const TIDDynArray& aJobIDArray, TOrmJobItemObjArray& Data) {
    return listByOwners(store_, "JobID", aJobIDArray, Data);
}
bool JobItemServiceImpl::CreateJobItem(const TOrmJobItem& Data) { return bookLine(store_, Data) > 0; }
bool JobItemServiceImpl::ReadJobItem(std::int64_t aID, TOrmJobItem& Data) {
    return readRecordInto(store_, aID, Data);
}
bool JobItemServiceImpl::UpdateJobItem(const TOrmJobItem& Data) { return updateExisting(store_, Data); }
// Deletes the line without touching the stock (ReturnJobItem puts it back).
bool JobItemServiceImpl::DeleteJobItem(std::int64_t& aID) {
    return store_.write([&](Connection& db) { return deleteRecord<TOrmJobItem>(db, aID); });
}
bool JobItemServiceImpl::ReturnJobItem(const TOrmJobItem& Data) {
    return returnLine<TOrmJobItem>(store_, Data.ID);
}

bool SiteItemServiceImpl::ListSiteItems(const TIDDynArray& aSiteIDArray, TOrmSiteItemObjArray& Data) {
    return listByOwners(store_, "SiteID", aSiteIDArray, Data);
}
std::int64_t SiteItemServiceImpl::CreateSiteItem(const TOrmSiteItem& Data) { return bookLine(store_, Data); }
bool SiteItemServiceImpl::ReadSiteItem(std::int64_t aID, TOrmSiteItem& Data) {
    return readRecordInto(store_, aID, Data);
}
bool SiteItemServiceImpl::ReturnSiteItem(const TOrmSiteItem& Data) {
    return returnLine<TOrmSiteItem>(store_, Data.ID);
}

} // namespace vantorly::server
