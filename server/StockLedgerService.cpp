// The stock ledger's reads: an item's moves and the items to reorder.
#include "ServiceHelpers.h"
#include "Services.h"

#include "StockLevels.h"

#include <algorithm>

namespace vantorly::server {

// Newest first: the reverse of the order the moves were made in (their IDs),
// which is also the order a running level is counted in (the index by item
// and ID gives them in that order).
bool StockLedgerServiceImpl::ListStockMoves(std::int64_t StockID, TOrmStockMoveObjArray& Data) {
    Data.clear();
    if (StockID <= 0) return true;
    store_.read([&](Tx& tx) {
        tx.listNewestOwned("StockID", StockID, Data);
        return true;
    });
    return true;
}

bool StockLedgerServiceImpl::ListLowStock(TOrmStockObjArray& Data) {
    listFiltered(store_, StockServiceImpl::byStatus(TStockStatusSet{ssActive}, stAll), Data);
    // The client's view and reorder report apply the same rule.
    std::erase_if(Data, [](const TOrmStock& s) { return !IsAtOrBelowMinimum(s); });
    return true;
}

} // namespace vantorly::server
