/*
 * Declares one line of a job, with quantity and price, and the field table that exposes it to
 * generic code. Line totals are worked out from those two members at each call, so they cannot go
 * stale.
 */
#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

struct TOrmJobItem {
    TID ID = 0;
    std::int64_t JobID = 0;
    std::int64_t StockID = 0;
    std::int64_t LineNo = 0;
    // The line has its own Manufact, ModelNo, SalePrice and SerialNo beside StockID, so a later
    // price change in the stock record leaves its total alone.
    std::string Manufact;
    std::string ModelNo;
    std::string Description;
    Currency SalePrice;
    std::string SerialNo;
    double Quantity = 0;
    std::string Notes;
    TCreateTime CreatedOn;
    std::string CreatedBy;
    TModTime EditedOn;
    std::string EditedBy;

    std::string CreatedOnText() const;
    std::string EditedOnText() const;
    std::string SalePriceText() const;
    // A quantity of 1.5 at 20.00 gives 30.00. The result has no entry in the field table.
    Currency LineTotal() const;
    std::string LineTotalText() const;
};

using TOrmJobItemObjArray = std::vector<TOrmJobItem>;

template <> inline constexpr std::string_view RecordClassName<TOrmJobItem> = "TOrmJobItem";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Only stored members are listed, and ID is not one of them.
template <>
inline constexpr auto RecordFields<TOrmJobItem> = std::array{
    VANTORLY_FIELD(TOrmJobItem, JobID),     VANTORLY_FIELD(TOrmJobItem, StockID),
    VANTORLY_FIELD(TOrmJobItem, LineNo),    VANTORLY_FIELD(TOrmJobItem, Manufact),
    VANTORLY_FIELD(TOrmJobItem, ModelNo),   VANTORLY_FIELD(TOrmJobItem, Description),
    VANTORLY_FIELD(TOrmJobItem, SalePrice), VANTORLY_FIELD(TOrmJobItem, SerialNo),
    VANTORLY_FIELD(TOrmJobItem, Quantity),  VANTORLY_FIELD(TOrmJobItem, Notes),
    VANTORLY_FIELD(TOrmJobItem, CreatedOn), VANTORLY_FIELD(TOrmJobItem, CreatedBy),
    VANTORLY_FIELD(TOrmJobItem, EditedOn),  VANTORLY_FIELD(TOrmJobItem, EditedBy),
};
#pragma GCC diagnostic pop

} // namespace vantorly
