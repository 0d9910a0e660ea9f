// The reorder report: which items are at or below their minimum, how many of
// each to order, their grouping by supplier, the printed report read back
// with pdftotext and its rows as an export table.
#include "uReorderReport.h"

#include "Display.h"
#include "StockLevels.h"

#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace vantorly;
using namespace vantorly::reports;

namespace {

// Expected results must not use this value: NaN compares unequal even to itself, so the rows that
// feed it in expect std::nullopt for the quantity.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Negative infinity compares below every finite minimum, so a bare level comparison would call
// such an item low; the table's -Inf row expects a check for finite values first.
constexpr double Inf = std::numeric_limits<double>::infinity();

// The defaults describe an item that qualifies for reordering on status and type, so a test spells
// out only what it varies.
TOrmStock item(TID id, double level, double min, double max, std::string supplier = "Acme Parts",
               std::string model = "", TStockStatus status = ssActive, TStockType type = stGeneral) {
    TOrmStock s;
    s.ID = id;
    s.LevelCurr = level;
    s.LevelMin = min;
    s.LevelMax = max;
    s.Supplier = std::move(supplier);
    // An empty model is replaced by one made from the ID, such as M-9, so this helper cannot build
    // an item without a model number.
    s.ModelNo = model.empty() ? "M-" + std::to_string(id) : std::move(model);
    s.Descr = "Item " + std::to_string(id);
    s.StockUnit = "ea";
    s.Status = status;
    s.StockType = type;
    return s;
}

// One row of input with both answers expected for it. The two are separate because an item can be
// low and still have no quantity, as when its maximum is NaN or infinite.
struct LevelCase {
    const char* what;
    double level, min, max;
    TStockStatus status;
    bool low;
    // Empty means that no quantity can be given, which differs from an order of 0; the smallest
    // quantity in the table is 1.
    std::optional<double> quantity;
};

// Each row names the fault it catches.
const LevelCase levelCases[] = {
    {"max set: up to the maximum", 4, 10, 50, ssActive, true, 46},
    {"level equal to the minimum is low", 10, 10, 50, ssActive, true, 40},
    {"no max: one above the minimum", 4, 10, 0, ssActive, true, 7},
    {"negative max counts as not set", 4, 10, -5, ssActive, true, 7},
    {"level just above the minimum is not low", 10.5, 10, 50, ssActive, false, std::nullopt},
    {"min 0 is never low, even at level 0", 0, 0, 10, ssActive, false, std::nullopt},
    {"negative min is never low", -3, -1, 10, ssActive, false, std::nullopt},
    {"max below the level still orders one", 5, 5, 3, ssActive, true, 1},
    {"max equal to the level still orders one", 5, 5, 5, ssActive, true, 1},
    {"fractional level rounds the order up", 1.5, 2, 10, ssActive, true, 9},
    {"fractional without max rounds up", 1.5, 2, 0, ssActive, true, 2},
    {"fraction below one is one", 9.7, 10, 10, ssActive, true, 1},
    {"binary error is not an extra unit (4.4 - 1.4)", 1.4, 1.4, 4.4, ssActive, true, 3},
    {"binary error is not an extra unit (4.4 - 2.4 + 1)", 2.4, 4.4, 0, ssActive, true, 3},
    {"negative level orders up to the maximum", -2, 3, 10, ssActive, true, 12},
    {"NaN level is neither low nor 0", NaN, 5, 10, ssActive, false, std::nullopt},
    {"infinite level is not low", -Inf, 5, 10, ssActive, false, std::nullopt},
    {"NaN minimum is not low", 0, NaN, 10, ssActive, false, std::nullopt},
    {"infinite minimum is not low", 0, Inf, 10, ssActive, false, std::nullopt},
    {"NaN maximum: low, but no quantity", 1, 5, NaN, ssActive, true, std::nullopt},
    {"infinite maximum: low, but no quantity", 1, 5, Inf, ssActive, true, std::nullopt},
    {"quantity too large for a double is left out", -1.7e308, 5, 1.7e308, ssActive, true, std::nullopt},
    {"discontinued is not listed", 0, 5, 10, ssDiscontinued, false, std::nullopt},
    {"obsolete is not listed", 0, 5, 10, ssObsolete, false, std::nullopt},
};

TEST(StockLevels, LowAndQuantityToOrder) {
    for (const LevelCase& c : levelCases) {
        SCOPED_TRACE(c.what);
        const TOrmStock s = item(1, c.level, c.min, c.max, "x", "", c.status);
        EXPECT_EQ(IsAtOrBelowMinimum(s), c.low);
        // Exact comparison works because the quantities are whole numbers. With level 1.5, minimum
        // 2 and no maximum, 2 - 1.5 + 1 = 1.5 is rounded up to 2. In binary 4.4 - 1.4 comes out
        // slightly above 3, and plain rounding up would give 4 where 3 is expected.
        EXPECT_EQ(ReorderQuantity(s), c.quantity);
    }
}

// Keeps the order of the groups and takes the stored supplier, not its caption, so a comparison
// checks sorting and trimming together and the group without a supplier shows as an empty string.
std::vector<std::string> suppliersOf(const std::vector<TReorderGroup>& groups) {
    std::vector<std::string> names;
    for (const TReorderGroup& g : groups)
        names.push_back(g.supplier);
    return names;
}

// Keeps the order of the lines, so comparing the result checks the sorting within a group as well
// as its membership.
std::vector<TID> idsOf(const TReorderGroup& group) {
    std::vector<TID> ids;
    for (const TReorderLine& l : group.lines)
        ids.push_back(l.stock.ID);
    return ids;
}

TEST(ReorderGroups, BySupplierInNameOrderWithoutSupplierLast) {
    const TOrmStockObjArray low{
        item(1, 4, 10, 50, "cape Components", "B"),
        item(2, 2, 4, 12, "Acme Parts", "Z"),
        item(3, 1, 2, 0, "", "A"),
        item(4, 3, 3, 9, "Acme Parts ", "C"), // the same supplier with a blank typed after it
        item(5, 1, 5, 10, "Cape Components", "A"),
        item(6, 0, 1, 1, "  ", "B"),          // blanks only: no supplier
        item(7, 0, 1, 0, "Acme Parts", "C"),  // same model as 4: by ID
        item(8, 9, 5, 10, "Acme Parts", "A"), // above its minimum: not low after all
        item(9, NaN, 5, 10, "Acme Parts"),
        item(10, 1, 5, Inf, "Acme Parts"),
        item(11, 0, 1, 1, "Acme Parts", "S", ssActive, stSerialized), // one unit, not reordered
    };
    // Items 8, 9 and 11 drop out as above the minimum, NaN and serialized. Item 10 is low, but its
    // infinite maximum gives no quantity, so it gets no line either.
    const std::vector<TReorderGroup> groups = ReorderGroups(low);
    // Names that differ only in case are two suppliers, next to each other.
    EXPECT_EQ(suppliersOf(groups),
              (std::vector<std::string>{"Acme Parts", "Cape Components", "cape Components", ""}));
    // Stops the test on a wrong count, because the checks below index the groups up to 3.
    ASSERT_EQ(groups.size(), 4u);
    // Items 4 and 7 share model C and go by ID, then comes item 2 with model Z. Item 4 is here
    // only if the blank after its supplier is ignored.
    EXPECT_EQ(idsOf(groups[0]), (std::vector<TID>{4, 7, 2}));
    EXPECT_EQ(idsOf(groups[1]), (std::vector<TID>{5}));
    EXPECT_EQ(idsOf(groups[2]), (std::vector<TID>{1}));
    // An empty supplier and one of blanks only end up in one group, sorted by model: A, then B.
    EXPECT_EQ(idsOf(groups[3]), (std::vector<TID>{3, 6}));
    // Item 4 is filled up to its maximum: 9 - 3 = 6. Items 7 and 3, checked next, have no maximum
    // and go one above the minimum: 1 - 0 + 1 = 2 and 2 - 1 + 1 = 2.
    EXPECT_EQ(groups[0].lines[0].quantity, 6);
    EXPECT_EQ(groups[0].lines[1].quantity, 2);
    EXPECT_EQ(groups[3].lines[0].quantity, 2);
    EXPECT_EQ(SupplierCaption(groups[3]), QString("No supplier"));
    EXPECT_TRUE(ReorderGroups({}).empty());
}

// The text of a PDF as pdftotext reads it, blanks squeezed.
QString pdfText(const QString& path) {
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"});
    // Covers a tool that does not start, runs over 60 seconds, crashes or returns an error. The
    // failure is recorded and an empty text returned, since ASSERT macros cannot be used in a
    // function that returns a value.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    // Compatibility normalization splits ligatures into their letters. Page breaks count as
    // whitespace too, so table cells and pages end up one blank apart and a whole row can be
    // searched as one string.
    return QString::fromUtf8(p.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC)
        .replace(QRegularExpression("\\s+"), " ");
}

QString render(const TReportDocument& doc, const QString& path) {
    {
        // The printer lives in its own block so that it is destroyed, and the file finished,
        // before pdftotext opens it.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
        EXPECT_GE(doc.Render(printer), 1);
    }
    return pdfText(path);
}

TEST(ReorderReport, PrintsEachSupplierWithItsItems) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The suppliers are deliberately out of name order here: Highveld comes before Cape
    // Components, and the report has to swap them.
    TOrmStockObjArray low{item(1, 4, 10, 50, "Acme Parts", "USBC-1M"),
                          item(2, 1.5, 2, 0, "Highveld", "PASTE-4G"),
                          item(3, 2, 4, 12, "Cape Components", "SSD-1TB")};
    low[1].StockUnit = "tube";
    TShopDetails shop;
    shop.Name = "Fix-It & Sons";
    // The print time is passed in as text, so the expected output does not depend on the clock.
    const QString text =
        render(BuildReorderReport(ReorderGroups(low), shop, "2027-01-02 08:30:00"), dir.filePath("r.pdf"));
    // PASTE-4G has no maximum, so its cell is blank and after squeezing the unit follows the
    // minimum directly. The orders are 50 - 4 = 46, 2 for the tube and 12 - 2 = 10.
    for (const QString& e :
         {QString("Fix-It & Sons"), QString("Reorder Report"), QString("2027-01-02 08:30:00"),
          QString("3 items"), QString("Model No Description Level Minimum Maximum Unit Order"),
          QString("USBC-1M Item 1 4 10 50 ea 46"), QString("PASTE-4G Item 2 1.5 2 tube 2"),
          QString("SSD-1TB Item 3 2 4 12 ea 10"), QString("Page 1 of 1")})
        EXPECT_TRUE(text.contains(e)) << e.toStdString() << " in " << text.toStdString();
    // Each item under its own supplier's heading, the suppliers in name order.
    const qsizetype acme = text.indexOf("Acme Parts"), cape = text.indexOf("Cape Components"),
                    highveld = text.indexOf("Highveld");
    // A text that is not found has index -1, which breaks the rising chain, so only the first
    // position needs its own check against 0.
    EXPECT_TRUE(acme >= 0 && acme < text.indexOf("USBC-1M") && text.indexOf("USBC-1M") < cape &&
                cape < text.indexOf("SSD-1TB") && text.indexOf("SSD-1TB") < highveld &&
                highveld < text.indexOf("PASTE-4G"))
        << text.toStdString();

    const QString none =
        render(BuildReorderReport({}, shop, "2027-01-02 08:30:00"), dir.filePath("none.pdf"));
    EXPECT_TRUE(none.contains("No stock item is at or below its minimum level.")) << none.toStdString();
    EXPECT_TRUE(none.contains("0 items"));
}

TEST(ReorderReport, RowsAsAnExportTable) {
    const TExportTable table = ReorderTable(
        ReorderGroups({item(7, 1.5, 2, 0, "Highveld", "PASTE-4G"), item(3, 4, 10, 50, "", "USBC")}));
    // Ends the test unless both rows exist, since the cells below are read by row number.
    ASSERT_EQ(table.RowCount(), 2u);
    std::vector<std::string> captions;
    for (const TExportColumn& c : table.Columns())
        captions.push_back(c.caption);
    // Pins the column order on which the numeric indexes below rely, such as 6 for the maximum and
    // 8 for the quantity.
    EXPECT_EQ(captions, (std::vector<std::string>{"Supplier", "ID", "Model No", "Description", "Level",
                                                  "Level Min", "Level Max", "Unit", "Order Qty"}));
    EXPECT_EQ(table.Text(0, 0), "Highveld");
    EXPECT_EQ(table.Value(0, 1).integer(), 7);
    // Numbers are kept as typed values, not as formatted text.
    EXPECT_EQ(table.Value(0, 4).number(), 1.5);
    // No maximum: an empty cell, not a 0.
    EXPECT_EQ(table.Value(0, 6).type(), TCellValue::Type::None);
    EXPECT_EQ(table.Text(0, 6), "");
    EXPECT_EQ(table.Value(0, 8).number(), 2);
    EXPECT_EQ(table.Text(1, 0), ""); // no supplier, listed last
    EXPECT_EQ(table.Value(1, 6).number(), 50);
    EXPECT_EQ(table.Value(1, 8).number(), 46);
}

} // namespace
