/*
 * Declares the stock record, the unit names offered for it and the field table that opens it to
 * generic code. Prices are fixed-point Currency values while levels are doubles, so the two kinds
 * are formatted by different helpers. The text methods read the members and change nothing.
 */
#pragma once
#include "Fields.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vantorly {

struct TOrmStock {
    TID ID = 0;
    std::string Category;
    std::string ModelNo;
    std::string Manufact;
    std::string SerialNo;
    std::string Descr;
    Currency CostPrice;
    Currency SalePrice;
    // The three levels are independent numbers; the struct does not force LevelCurr to lie between
    // LevelMin and LevelMax.
    double LevelCurr = 0;
    double LevelMin = 0;
    double LevelMax = 0;
    std::string StockUnit;
    std::string Bin;
    std::string Supplier;
    TStockType StockType = stGeneral;
    // Unlike the IsActive flag of other records, this starts as active, so a default-built item is
    // already in use.
    TStockStatus Status = ssActive;
    std::string Notes;
    TCreateTime CreatedOn;
    std::string CreatedBy;
    TModTime EditedOn;
    std::string EditedBy;

    std::string CreatedOnText() const;
    std::string EditedOnText() const;
    // Empty when Status lies outside the name table.
    std::string StatusText() const;
    std::string CostPriceText() const;
    std::string SalePriceText() const;
    // Includes prices, levels and the status name, but not StockUnit or StockType.
    std::string SearchText() const;
};

using TOrmStockObjArray = std::vector<TOrmStock>;

// The fixed unit names the stock editors offer (any other unit may be typed).
inline constexpr std::array<std::string_view, 8> StockUnitList{"Each", "m",     "Box",    "Length",
                                                               "kg",   "Litre", "Bottle", "Can"};

template <> inline constexpr std::string_view RecordClassName<TOrmStock> = "TOrmStock";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// StockType and Status are enums listed beside texts and numbers, so VANTORLY_FIELD must yield one
// common type for them all.
template <>
inline constexpr auto RecordFields<TOrmStock> = std::array{
    VANTORLY_FIELD(TOrmStock, Category),  VANTORLY_FIELD(TOrmStock, ModelNo),
    VANTORLY_FIELD(TOrmStock, Manufact),  VANTORLY_FIELD(TOrmStock, SerialNo),
    VANTORLY_FIELD(TOrmStock, Descr),     VANTORLY_FIELD(TOrmStock, CostPrice),
    VANTORLY_FIELD(TOrmStock, SalePrice), VANTORLY_FIELD(TOrmStock, LevelCurr),
    VANTORLY_FIELD(TOrmStock, LevelMin),  VANTORLY_FIELD(TOrmStock, LevelMax),
    VANTORLY_FIELD(TOrmStock, StockUnit), VANTORLY_FIELD(TOrmStock, Bin),
    VANTORLY_FIELD(TOrmStock, Supplier),  VANTORLY_FIELD(TOrmStock, StockType),
    VANTORLY_FIELD(TOrmStock, Status),    VANTORLY_FIELD(TOrmStock, Notes),
    VANTORLY_FIELD(TOrmStock, CreatedOn), VANTORLY_FIELD(TOrmStock, CreatedBy),
    VANTORLY_FIELD(TOrmStock, EditedOn),  VANTORLY_FIELD(TOrmStock, EditedBy),
};
#pragma GCC diagnostic pop

} // namespace vantorly
