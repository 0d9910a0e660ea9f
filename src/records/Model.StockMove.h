#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

// One change of a stock item's level, written by the server in the same
// transaction as the change: the delta applied, the level it left, why, the
// job or site line that moved it (else 0) and who did it.
struct TOrmStockMove {
    TID ID = 0;
    std::int64_t StockID = 0;
    double Change = 0;
    double LevelAfter = 0;
    std::string Reason;
    std::int64_t JobID = 0;
    std::int64_t SiteID = 0;
    std::int64_t LineNo = 0;
    std::string UserName;
    TCreateTime CreatedOn;

    std::string CreatedOnText() const;
};

using TOrmStockMoveObjArray = std::vector<TOrmStockMove>;

// The reasons a level moves.
namespace StockMoveReason {
inline constexpr std::string_view OpeningLevel = "Opening level";
inline constexpr std::string_view BookedOnJob = "Booked on job";
inline constexpr std::string_view ReturnedFromJob = "Returned from job";
inline constexpr std::string_view BookedOnSite = "Booked on site";
inline constexpr std::string_view ReturnedFromSite = "Returned from site";
inline constexpr std::string_view StockEditor = "Stock editor";
inline constexpr std::string_view BatchEdit = "Batch edit";
} // namespace StockMoveReason

template <> inline constexpr std::string_view RecordClassName<TOrmStockMove> = "TOrmStockMove";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
template <>
inline constexpr auto RecordFields<TOrmStockMove> = std::array{
    VANTORLY_FIELD(TOrmStockMove, StockID),    VANTORLY_FIELD(TOrmStockMove, Change),
    VANTORLY_FIELD(TOrmStockMove, LevelAfter), VANTORLY_FIELD(TOrmStockMove, Reason),
    VANTORLY_FIELD(TOrmStockMove, JobID),      VANTORLY_FIELD(TOrmStockMove, SiteID),
    VANTORLY_FIELD(TOrmStockMove, LineNo),     VANTORLY_FIELD(TOrmStockMove, UserName),
    VANTORLY_FIELD(TOrmStockMove, CreatedOn),
};
#pragma GCC diagnostic pop

} // namespace vantorly
