// Time to write a list of stock items as CSV and as an Excel workbook, median
// of the runs:
//   export_bench [ROWS [RUNS [FOLDER]]]
// ROWS defaults to 100 000, RUNS to 5; the files go to FOLDER (a temporary
// folder by default) and are kept there for looking at when it is given.
// The table is built as a stock list's snapshot holds it: the texts the list
// shows, with money, levels, dates and IDs as typed values. Beside each
// format's times: the most memory the process held while writing it, above
// what it held before (Linux: the peak is reset through clear_refs).
#include "uExportWriters.h"

#include "Display.h"
#include "Model.Stock.h"
#include "TimeStamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace vantorly;
using namespace vantorly::reports;

namespace {

std::string tagged(const char* prefix, int n, const char* suffix = "") {
    std::string s(prefix);
    s += std::to_string(n);
    s += suffix;
    return s;
}

// Every value follows from the row index, so each run with the same count writes the same data.
// The count must not be negative, as the cast to an unsigned size would ask for a huge vector;
// main passes at least 1.
std::vector<TOrmStock> sampleStock(int n) {
    static const char* categories[] = {"Cables", "Chargers", "Laptops", "Screens", "Printers"};
    static const char* makers[] = {"Acme", "Globex", "Initech", "Umbrella", "Hooli"};
    std::vector<TOrmStock> items(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        TOrmStock& s = items[std::size_t(i)];
        s.ID = i + 1;
        s.Category = categories[i % 5];
        // Dividing by 5 first moves the maker on only after all five categories, so 25 rows cover
        // every pair. Row 7 is "Laptops" from "Globex"; using i % 5 here too would tie each maker
        // to one category.
        s.Manufact = makers[(i / 5) % 5];
        s.ModelNo = tagged("MD-", 100000 + i);
        s.Descr = tagged("Replacement part ", i, ", boxed, with fitting kit");
        s.Bin = tagged("B", i % 400);
        // Raw prices repeat after 1000 rows: row 999 has 199900 + 999 * 125 = 324775, row 1000 is
        // back at 199900.
        s.SalePrice = Currency::fromRaw(199900 + (i % 1000) * 125);
        s.CostPrice = Currency::fromRaw(99900 + (i % 1000) * 75);
        // Levels run from 0 to 36, so some rows lie below the minimum of 5, and the maximum of
        // 50.5 puts a fractional number in the table.
        s.LevelCurr = i % 37;
        s.LevelMin = 5;
        s.LevelMax = 50.5;
        s.StockUnit = "ea";
        s.Notes = i % 3 == 0 ? "Check the seal before fitting" : "";
        s.Supplier = tagged("Supplier ", i % 60);
        s.CreatedBy = "thandi";
        // The day stays within 1 to 28 so that it exists in every month, February included. Row 27
        // is logged on 28 April at 08:27:27.
        s.CreatedOn = TimeLogFromParts({2024, 1 + i % 12, 1 + i % 28, 8, i % 60, i % 60, 0});
        s.EditedBy = "pieter";
        s.EditedOn = TimeLogFromParts({2025, 1 + i % 12, 1 + i % 28, 17, i % 60, 0, 0});
    }
    return items;
}

TExportTable stockTable(const std::vector<TOrmStock>& items) {
    using K = TCellKind;
    // The cells below are added by position, so their order and number must match these 19
    // columns; a column added here needs its AddCell at the same place in the loop. Columns
    // without a kind get text alone, the others a typed value beside the text.
    TExportTable t("General Stock", {{"ID", 50, K::Id},
                                     {"Category", 100},
                                     {"Manufacturer", 100},
                                     {"Model No", 100},
                                     {"Description", 250},
                                     {"Bin", 60},
                                     {"Sale Price", 80, K::Money},
                                     {"Level", 60, K::Quantity},
                                     {"Level Min", 70, K::Quantity},
                                     {"Level Max", 70, K::Quantity},
                                     {"Unit", 50},
                                     {"Notes", 250},
                                     {"Status", 80},
                                     {"Supplier", 130},
                                     {"Cost Price", 100, K::Money},
                                     {"Created By", 80},
                                     {"Created On", 120, K::Date},
                                     {"Edited By", 80},
                                     {"Edited On", 120, K::Date}});
    // Sized from the row count before the first cell is added, allowing 300 for each row in the
    // second figure: 100 000 rows ask for 30 000 000.
    t.Reserve(items.size(), items.size() * 300);
    for (const TOrmStock& s : items) {
        t.AddCell(std::to_string(s.ID), TCellValue::Integer(s.ID));
        t.AddCell(s.Category);
        t.AddCell(s.Manufact);
        t.AddCell(s.ModelNo);
        t.AddCell(s.Descr);
        t.AddCell(s.Bin);
        t.AddCell(MoneyText(s.SalePrice), TCellValue::Money(s.SalePrice));
        t.AddCell(GeneralNumberText(s.LevelCurr), TCellValue::Number(s.LevelCurr));
        t.AddCell(GeneralNumberText(s.LevelMin), TCellValue::Number(s.LevelMin));
        t.AddCell(GeneralNumberText(s.LevelMax), TCellValue::Number(s.LevelMax));
        t.AddCell(s.StockUnit);
        t.AddCell(s.Notes);
        t.AddCell("Active");
        t.AddCell(s.Supplier);
        t.AddCell(MoneyText(s.CostPrice), TCellValue::Money(s.CostPrice));
        t.AddCell(s.CreatedBy);
        // Text and typed value come from the same stamp, so the shown date and the exported one
        // belong together.
        t.AddCell(ServerStampText(s.CreatedOn), TCellValue::Date(ServerStampToLocal(s.CreatedOn)));
        t.AddCell(s.EditedBy);
        t.AddCell(ServerStampText(s.EditedOn), TCellValue::Date(ServerStampToLocal(s.EditedOn)));
        t.EndRow();
    }
    return t;
}

// A "VmRSS:"/"VmHWM:" line of /proc/self/status, in KiB (0 where there is none).
long statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    // Reads word by word, so the key has to carry its colon to match. For a line "VmRSS: 51200 kB"
    // the word after the key is the number, and 51200 is returned. Where the file cannot be opened
    // the loop ends at once.
    while (status >> word)
        if (word == key) {
            long kib = 0;
            status >> kib;
            return kib;
        }
    return 0;
}

// Starts a new peak: the high-water mark falls to what is resident now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Takes its own copy to sort, so the caller's times keep the order of the runs. With an even
// number it picks the upper of the two middle values: v[2] of four. The vector must not be empty,
// which main ensures by making at least one run.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number, and the lower bound turns that, like a negative
    // count, into 1.
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // Removes its folder when main returns, so files written there by default vanish with it. It
    // is made even when a folder is given, but then stays empty.
    QTemporaryDir scratch;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : scratch.path();
    QDir().mkpath(folder);

    const std::vector<TOrmStock> items = sampleStock(rows);
    QElapsedTimer t;
    // Started after the sample items are made, so the build time covers only the table and its
    // texts.
    t.start();
    const TExportTable table = stockTable(items);
    const double buildMs = double(t.nsecsElapsed()) / 1e6;

    struct Format {
        const char* name;
        TExportFormat format;
        const char* file;
    } formats[] = {{"CSV", TExportFormat::Csv, "stock.csv"},
                   {"CSV (semicolon)", TExportFormat::CsvSemicolon, "stock-semicolon.csv"},
                   {"xlsx", TExportFormat::Xlsx, "stock.xlsx"}};
    std::printf("%d stock rows, 19 columns; table of shown texts and values built in %.1f ms\n", rows,
                buildMs);
    for (const Format& f : formats) {
        const QString path = QDir(folder).filePath(QLatin1String(f.file));
        std::vector<double> ms;
        // The peak has to fall before the resident size is read and the runs start; otherwise
        // memory used by the table build or an earlier format would count for this one.
        resetPeak();
        const long before = statusKiB("VmRSS:");
        // All runs of a format write to the same path, so the size printed below is that of the
        // file the last run left.
        for (int r = 0; r < runs; ++r) {
            t.restart();
            ExportTable(table, path, f.format);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        // One peak for all runs of the format together, in KiB; the division by 1024 below turns
        // 51200 into 50.0 MiB. Without /proc both readings are 0 and so is the result.
        const long peak = statusKiB("VmHWM:") - before;
        std::printf(
            "%-16s %10lld bytes: median %7.1f ms, min %7.1f ms, max %7.1f ms over %d runs; peak +%.1f MiB\n",
            f.name, static_cast<long long>(QFileInfo(path).size()), median(ms),
            *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), runs,
            double(peak) / 1024);
    }
    return 0;
}
