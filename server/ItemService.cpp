// Stock lines booked on jobs and sites. Booking a line takes it out of stock
// (a general item's level goes down by the quantity; a serialised item is one
// unit, so a line of any positive quantity sets its level to 0), returning it
// puts it back (a serialised item's level to 1).
#include "ServiceHelpers.h"
#include "Services.h"
#include "StockLedger.h"

#include <cmath>

namespace vantorly::server {

namespace {

template <class Item> struct LineOwner;
template <> struct LineOwner<TOrmJobItem> {
    using Owner = TOrmJob;
    static constexpr std::string_view column = "JobID";
    static std::int64_t of(const TOrmJobItem& i) { return i.JobID; }
    static StockMoveSource move(const TOrmJobItem& i, bool booked) {
        return {booked ? StockMoveReason::BookedOnJob : StockMoveReason::ReturnedFromJob, i.JobID, 0,
                i.LineNo};
    }
};
template <> struct LineOwner<TOrmSiteItem> {
    using Owner = TOrmSite;
    static constexpr std::string_view column = "SiteID";
    static std::int64_t of(const TOrmSiteItem& i) { return i.SiteID; }
    static StockMoveSource move(const TOrmSiteItem& i, bool booked) {
        return {booked ? StockMoveReason::BookedOnSite : StockMoveReason::ReturnedFromSite, 0, i.SiteID,
                i.LineNo};
    }
};

// delta < 0 takes the quantity out of stock, delta > 0 puts it back. The
// item gets a new EditedOn (its EditedBy stays), so a stock editor opened
// before the move meets a changed record instead of writing the old level back.
// The move goes into the ledger (the stock item is held, so its level as read
// is the one the change starts from).
void moveStockLevel(Tx& tx, const TOrmStock& stock, double delta, const StockMoveSource& source,
                    const std::string& user) {
    if (delta == 0 || (stock.StockType != stGeneral && stock.StockType != stSerialized)) return;
    double after;
    if (stock.StockType == stGeneral) {
        tx.addToNumber<TOrmStock>(stock.ID, "LevelCurr", delta);
        after = stock.LevelCurr + delta;
    } else {
        after = delta < 0 ? 0.0 : 1.0;
        tx.setNumber<TOrmStock>(stock.ID, "LevelCurr", after);
    }
    tx.touch<TOrmStock>(stock.ID, changeStamp(stock.EditedOn));
    recordStockMove(tx, stock.ID, stock.LevelCurr, after, source, user);
}

// The owner and the stock item must exist; the line gets the owner's next
// line number and the stock item's manufacturer. The owner is held for the
// call, so concurrent bookings on it get distinct line numbers, and the stock
// item too, so no level move is lost.
template <class Item> TID bookLine(Store& store, const Item& in) {
    if (!std::isfinite(in.Quantity)) return 0;
    Item line = forInsert(in);
    return store.write([&](Tx& tx) -> TID {
        if (!tx.exists<typename LineOwner<Item>::Owner>(LineOwner<Item>::of(line))) return 0;
        auto stock = tx.read<TOrmStock>(line.StockID);
        if (!stock) return 0;
        line.LineNo = tx.nextLineNo<Item>(LineOwner<Item>::column, LineOwner<Item>::of(line));
        line.Manufact = stock->Manufact;
        moveStockLevel(tx, *stock, -line.Quantity, LineOwner<Item>::move(line, true), line.CreatedBy);
        return tx.insert(line);
    });
}

// Removes the line as stored (the client's copy only names it and carries the
// caller's name) and restores the level.
template <class Item> bool returnLine(Store& store, const Item& sent) {
    return store.write([&](Tx& tx) {
        auto line = tx.read<Item>(sent.ID);
        if (!line || !tx.remove<Item>(sent.ID)) return false;
        if (auto stock = tx.read<TOrmStock>(line->StockID))
            moveStockLevel(tx, *stock, line->Quantity, LineOwner<Item>::move(*line, false), sent.EditedBy);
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
bool JobItemServiceImpl::DeleteJobItem(std::int64_t& aID) { return removeRecord<TOrmJobItem>(store_, aID); }
bool JobItemServiceImpl::ReturnJobItem(const TOrmJobItem& Data) {
    return returnLine<TOrmJobItem>(store_, Data);
}

bool SiteItemServiceImpl::ListSiteItems(const TIDDynArray& aSiteIDArray, TOrmSiteItemObjArray& Data) {
    return listByOwners(store_, "SiteID", aSiteIDArray, Data);
}
std::int64_t SiteItemServiceImpl::CreateSiteItem(const TOrmSiteItem& Data) { return bookLine(store_, Data); }
bool SiteItemServiceImpl::ReadSiteItem(std::int64_t aID, TOrmSiteItem& Data) {
    return readRecordInto(store_, aID, Data);
}
bool SiteItemServiceImpl::ReturnSiteItem(const TOrmSiteItem& Data) {
    return returnLine<TOrmSiteItem>(store_, Data);
}

} // namespace vantorly::server
