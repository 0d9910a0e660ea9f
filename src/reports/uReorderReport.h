#pragma once
// The reorder report: the general stock items at or below their minimum
// level, grouped by the supplier each item names, with the quantity to order
// of each. Built from the records alone, so it prints, goes to PDF and is
// exported without widgets.
#include "uExportTable.h"
#include "uReportDocument.h"
#include "uShopDetails.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#endif

#include <QString>

#include <string>
#include <vector>

namespace vantorly::reports {

struct TReorderLine {
    TOrmStock stock;
    double quantity = 0; // whole units to order, 1 or more
};

// The items of one supplier; `supplier` is the name the items carry (blanks
// around it dropped), empty for items that name none.
struct TReorderGroup {
    std::string supplier;
    std::vector<TReorderLine> lines;
};

// The caption of a group: its supplier, or "No supplier".
QString SupplierCaption(const TReorderGroup& group);

// The groups of these items: general stock only (a serialised item is one
// unit, not reordered by quantity), each item that the low-stock rule lists
// and that has a quantity to order (an item with a level, minimum or maximum
// that is NaN or infinite is left out). Suppliers in name order, ignoring
// case, the items without one last; within a supplier by model number, then
// description, then ID.
std::vector<TReorderGroup> ReorderGroups(const TOrmStockObjArray& lowStock);

// The printed report: the workshop's masthead with the title and
// `printedOn`, then one table per supplier (model number, description,
// level, minimum, maximum, unit, quantity to order); a maximum that is not
// set is left empty.
TReportDocument BuildReorderReport(const std::vector<TReorderGroup>& groups, const TShopDetails& shop,
                                   const QString& printedOn);

// The report's rows as a list goes out (CSV, workbook): one row per item
// with its supplier, levels and quantity as numbers.
TExportTable ReorderTable(const std::vector<TReorderGroup>& groups);

} // namespace vantorly::reports
