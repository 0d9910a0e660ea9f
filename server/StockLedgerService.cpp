// The stock ledger's reads: an item's moves and the items to reorder.
#include "ServiceHelpers.h"
#include "Services.h"

#include <algorithm>
#include <cmath>

namespace vantorly::server {

// Newest first: the reverse of the order the moves were made in (their IDs),
// which is also the order a running level is counted in.
bool StockLedgerServiceImpl::ListStockMoves(std::int64_t StockID, TOrmStockMoveObjArray& Data) {
    Data.clear();
    if (StockID <= 0) return true;
    const TIDDynArray ids{StockID};
    listByOwners(store_, "StockID", ids, Data);
    std::reverse(Data.begin(), Data.end());
    return true;
}

bool StockLedgerServiceImpl::ListLowStock(TOrmStockObjArray& Data) {
    listFiltered(store_, StockServiceImpl::byStatus(TStockStatusSet{ssActive}, stAll), Data);
    std::erase_if(Data, [](const TOrmStock& s) {
        return !(std::isfinite(s.LevelCurr) && std::isfinite(s.LevelMin) && s.LevelMin > 0 &&
                 s.LevelCurr <= s.LevelMin);
    });
    return true;
}

} // namespace vantorly::server
