/*
 * Sorts low stock into supplier groups and presents them as a printed report or as an export
 * table. ReorderGroups does the choosing, grouping and ordering; BuildReorderReport and
 * ReorderTable take its result as it stands, so paper and export show the same items in the same
 * order. In both outputs cells are matched to columns by position, so a new column needs its cell
 * at the same place in the row.
 */
#include "uReorderReport.h"

#ifndef Q_MOC_RUN
#include "Display.h"
#include "StockLevels.h"
#endif

#include <algorithm>
#include <tuple>
#include <utility>

namespace vantorly::reports {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QString levelText(double level) { return q(GeneralNumberText(level)); }
// A maximum of 0 or below is one that was never set.
QString maximumText(double level) { return level > 0 ? levelText(level) : QString(); }

// Cuts from the first to the last character that is not a blank: "  Nuts " has them at 2 and 5, so
// 4 characters remain. A text of blanks alone returns early, as there is no first character to
// count from, and so ends up with the items without a supplier.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

QString SupplierCaption(const TReorderGroup& group) {
    return group.supplier.empty() ? QStringLiteral("No supplier") : q(group.supplier);
}

// Works in three steps: collect the items into groups in order of appearance, sort the groups,
// then sort the lines in each. The stock records are copied into the lines, so the groups don't
// depend on the input list afterwards.
std::vector<TReorderGroup> ReorderGroups(const TOrmStockObjArray& lowStock) {
    std::vector<TReorderGroup> groups;
    for (const TOrmStock& stock : lowStock) {
        if (stock.StockType != stGeneral) continue;
        // No value means there is nothing to order, and a supplier with only such items gets no
        // group.
        const std::optional<double> quantity = ReorderQuantity(stock);
        if (!quantity) continue;
        const std::string supplier = trimmed(stock.Supplier);
        // Names are compared exactly, case included, so "Nuts" and "NUTS" stay two groups, which
        // the sort below puts next to each other.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const TReorderGroup& g) { return g.supplier == supplier; });
        // Inserting may move the vector's storage, so the iterator is taken anew from insert; the
        // old one must not be used.
        if (group == groups.end()) group = groups.insert(groups.end(), TReorderGroup{supplier, {}});
        group->lines.push_back({stock, *quantity});
    }
    const auto byName = [](const TReorderGroup& a, const TReorderGroup& b) {
        // When just one name is empty, the named group goes first: with a empty and b named this
        // returns false.
        if (a.supplier.empty() != b.supplier.empty()) return b.supplier.empty();
        const int c = q(a.supplier).compare(q(b.supplier), Qt::CaseInsensitive);
        // Names that differ only in case compare as equal above; the exact comparison then settles
        // them, so the order doesn't depend on the input.
        return c != 0 ? c < 0 : a.supplier < b.supplier;
    };
    std::sort(groups.begin(), groups.end(), byName);
    for (TReorderGroup& g : groups)
        std::sort(g.lines.begin(), g.lines.end(), [](const TReorderLine& a, const TReorderLine& b) {
            // Compares field by field, going on to the next only on a tie. The ID separates items
            // with the same model and description.
            return std::tie(a.stock.ModelNo, a.stock.Descr, a.stock.ID) <
                   std::tie(b.stock.ModelNo, b.stock.Descr, b.stock.ID);
        });
    return groups;
}

TReportDocument BuildReorderReport(const std::vector<TReorderGroup>& groups, const TShopDetails& shop,
                                   const QString& printedOn) {
    TReportDocument doc;
    const QImage logo = LoadLogo(shop, doc);
    doc.BeginSection(QStringLiteral("Reorder Report %1").arg(printedOn));
    // Counted before the masthead is built, because the masthead prints the number.
    std::size_t items = 0;
    for (const TReorderGroup& g : groups)
        items += g.lines.size();
    doc.Masthead(
        logo, ShopLines(shop),
        {{QStringLiteral("Reorder Report"), TTextStyle::Heading},
         {printedOn, TTextStyle::Small},
         {items == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(items), TTextStyle::Small}},
        {});
    // An empty list still gives a page with the masthead and a plain statement, so that it can't
    // be taken for a failed print.
    if (groups.empty()) {
        doc.Text(QStringLiteral("No stock item is at or below its minimum level."));
        return doc;
    }
    for (const TReorderGroup& g : groups) {
        doc.Heading(SupplierCaption(g));
        std::vector<std::vector<QString>> rows;
        rows.reserve(g.lines.size());
        for (const TReorderLine& line : g.lines) {
            const TOrmStock& s = line.stock;
            rows.push_back({q(s.ModelNo), q(s.Descr), levelText(s.LevelCurr), levelText(s.LevelMin),
                            maximumText(s.LevelMax), q(s.StockUnit), levelText(line.quantity)});
        }
        // The seven shares add up to 1, the full width of the page.
        doc.Table({{QStringLiteral("Model No"), 0.15},
                   {QStringLiteral("Description"), 0.33},
                   {QStringLiteral("Level"), 0.09, TAlign::Right},
                   {QStringLiteral("Minimum"), 0.11, TAlign::Right},
                   {QStringLiteral("Maximum"), 0.11, TAlign::Right},
                   {QStringLiteral("Unit"), 0.08},
                   {QStringLiteral("Order"), 0.13, TAlign::Right}},
                  std::move(rows));
    }
    return doc;
}

// Each quantity goes in twice, as display text and as a typed value, so that an export can write a
// real number.
TExportTable ReorderTable(const std::vector<TReorderGroup>& groups) {
    TExportTable table("Reorder Report", {{"Supplier", 130, TCellKind::Text},
                                          {"ID", 0, TCellKind::Id},
                                          {"Model No", 100, TCellKind::Text},
                                          {"Description", 250, TCellKind::Text},
                                          {"Level", 60, TCellKind::Quantity},
                                          {"Level Min", 70, TCellKind::Quantity},
                                          {"Level Max", 70, TCellKind::Quantity},
                                          {"Unit", 0, TCellKind::Text},
                                          {"Order Qty", 70, TCellKind::Quantity}});
    for (const TReorderGroup& g : groups)
        for (const TReorderLine& line : g.lines) {
            const TOrmStock& s = line.stock;
            // The bare name, empty for items without a supplier; the "No supplier" caption belongs
            // to the printed report.
            table.AddCell(g.supplier);
            table.AddCell(std::to_string(s.ID), TCellValue::Integer(s.ID));
            table.AddCell(s.ModelNo);
            table.AddCell(s.Descr);
            table.AddCell(GeneralNumberText(s.LevelCurr), TCellValue::Number(s.LevelCurr));
            table.AddCell(GeneralNumberText(s.LevelMin), TCellValue::Number(s.LevelMin));
            // Both branches add exactly one cell; skipping it would shift the unit and the
            // quantity one column to the left.
            if (s.LevelMax > 0)
                table.AddCell(GeneralNumberText(s.LevelMax), TCellValue::Number(s.LevelMax));
            else
                table.AddCell({}); // not set: an empty cell, not a 0 to order against
            table.AddCell(s.StockUnit);
            table.AddCell(GeneralNumberText(line.quantity), TCellValue::Number(line.quantity));
            table.EndRow();
        }
    return table;
}

} // namespace vantorly::reports
