/*
 * Declares one line of a site, the counterpart of the job line with SiteID as its owner key, and
 * lists its members for generic code. Totals are derived from quantity and price whenever they are
 * asked for.
 */
#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

struct TOrmSiteItem {
    TID ID = 0;
    std::int64_t SiteID = 0;
    std::int64_t StockID = 0;
    std::int64_t LineNo = 0;
    std::string Manufact;
    std::string ModelNo;
    std::string Description;
    // LineTotal multiplies this value, not the price in the stock record that StockID refers to.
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
    // Quantity is rounded to four decimals before the multiplication, so 0.00004 counts as 0 and
    // the total is zero.
    Currency LineTotal() const;
    std::string LineTotalText() const;
};

using TOrmSiteItemObjArray = std::vector<TOrmSiteItem>;

template <> inline constexpr std::string_view RecordClassName<TOrmSiteItem> = "TOrmSiteItem";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Keep this in step with the struct: a member without an entry still compiles but stays invisible
// to code that walks the table.
template <>
inline constexpr auto RecordFields<TOrmSiteItem> = std::array{
    VANTORLY_FIELD(TOrmSiteItem, SiteID),    VANTORLY_FIELD(TOrmSiteItem, StockID),
    VANTORLY_FIELD(TOrmSiteItem, LineNo),    VANTORLY_FIELD(TOrmSiteItem, Manufact),
    VANTORLY_FIELD(TOrmSiteItem, ModelNo),   VANTORLY_FIELD(TOrmSiteItem, Description),
    VANTORLY_FIELD(TOrmSiteItem, SalePrice), VANTORLY_FIELD(TOrmSiteItem, SerialNo),
    VANTORLY_FIELD(TOrmSiteItem, Quantity),  VANTORLY_FIELD(TOrmSiteItem, Notes),
    VANTORLY_FIELD(TOrmSiteItem, CreatedOn), VANTORLY_FIELD(TOrmSiteItem, CreatedBy),
    VANTORLY_FIELD(TOrmSiteItem, EditedOn),  VANTORLY_FIELD(TOrmSiteItem, EditedBy),
};
#pragma GCC diagnostic pop

} // namespace vantorly
