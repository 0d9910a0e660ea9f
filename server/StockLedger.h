#pragma once
// The stock ledger: every change of a stock item's LevelCurr writes one
// TOrmStockMove in the transaction of the change, so an item's moves add up
// to its level. A level that stays, or that is not a finite number before or
// after (old data), writes nothing: such a history cannot add up.
#include "Store.h"

#include <cmath>
#include <string>
#include <string_view>

namespace vantorly::server {

// Why a level moved and the line that moved it (IDs 0 where there is none).
struct StockMoveSource {
    std::string_view reason;
    TID jobId = 0;
    TID siteId = 0;
    std::int64_t lineNo = 0;
};

inline void recordStockMove(Tx& tx, TID stockId, double before, double after, const StockMoveSource& source,
                            const std::string& user) {
    if (after == before || !std::isfinite(before) || !std::isfinite(after)) return;
    TOrmStockMove move;
    move.StockID = stockId;
    move.Change = after - before;
    move.LevelAfter = after;
    move.Reason = std::string(source.reason);
    move.JobID = source.jobId;
    move.SiteID = source.siteId;
    move.LineNo = source.lineNo;
    move.UserName = user;
    move.CreatedOn = TimeLogNowUtc();
    tx.insert(move);
}

// The migration's rows (both engines): one "Opening level" for every item
// whose level is a finite number other than 0, stamped `now`.
inline std::string openingLevelsSql(std::int64_t now) {
    return "INSERT INTO \"StockMove\"(\"StockID\",\"Change\",\"LevelAfter\",\"Reason\",\"JobID\",\"SiteID\","
           "\"LineNo\",\"UserName\",\"CreatedOn\") SELECT \"ID\",\"LevelCurr\",\"LevelCurr\",'" +
           std::string(StockMoveReason::OpeningLevel) + "',0,0,0,'', " + std::to_string(now) +
           " FROM \"Stock\" WHERE \"LevelCurr\"<>0 AND \"LevelCurr\" BETWEEN -1.7976931348623157e308 AND "
           "1.7976931348623157e308 ORDER BY \"ID\"";
}

// The moves of one item are read by it in the order they were made.
inline constexpr const char* StockMoveIndexSql =
    "CREATE INDEX IF NOT EXISTS \"StockMoveByStock\" ON \"StockMove\"(\"StockID\",\"ID\")";

} // namespace vantorly::server
