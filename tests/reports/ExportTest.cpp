// List exports read back with the tools a spreadsheet user's data passes
// through: Python's csv module for the CSV files and openpyxl for the
// workbooks (tests/reports/read_export.py prints what they found as JSON).
#include "uExportWriters.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace vantorly;
using namespace vantorly::reports;

namespace {

// Builds tables in memory, exports them into a temporary folder, and compares what an independent
// reader process finds there with the expected cells. Tables of cases drive most of it: one list
// fills the export and supplies the expectations, so case i must come back as row i + 1, below the
// header. Python and the script that reads the files come in as macros, which the build has to
// define. Checks on exact bytes skip the reader and compare CsvText directly, since a parser would
// hide line ends and quoting. The remaining tests look at what a refused or cancelled export
// leaves in its folder, and at the names given to sheets.
QString python() { return QStringLiteral(VANTORLY_TEST_PYTHON); }
// Goes first on the interpreter's command line, before the mode ("csv" or "xlsx") and the file.
QString reader() { return QStringLiteral(VANTORLY_EXPORT_READER); }

// What the reader found; a reader that fails fails the test.
QJsonObject readBack(const QStringList& args) {
    // A new process for each call, so nothing carries over from one file to the next.
    QProcess p;
    p.start(python(), QStringList{reader()} + args);
    // The order matters: waitForFinished is also false when the program could not be started or is
    // still running after two minutes, and the exit code means something only after a normal exit.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // ADD_FAILURE rather than a fatal assertion, because those need a function that returns
        // void. The test goes on with an empty object, so callers have to choose checks that an
        // absent key cannot pass.
        ADD_FAILURE() << "read_export.py " << args.join(' ').toStdString() << " failed: "
                      << p.errorString().toStdString() << " " << p.readAllStandardError().toStdString();
        return {};
    }
    // Output that is no JSON object gives an empty object here without a failure of its own; the
    // callers' checks on row counts and keys then report it.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Reads a CSV file into rows of UTF-8 cells. The separator is handed to the reader, not detected,
// so a file written with the wrong one comes back with the wrong number of cells. The mark is
// expected of each file read this way, which is why the clipboard test puts one in front of its
// text.
std::vector<std::vector<std::string>> csvRows(const QString& path, char separator) {
    const QJsonObject r = readBack({"csv", path, QString(QChar::fromLatin1(separator))});
    EXPECT_TRUE(r["bom"].toBool()) << "no byte-order mark";
    std::vector<std::vector<std::string>> rows;
    for (const auto row : r["rows"].toArray()) {
        rows.emplace_back();
        for (const auto cell : row.toArray())
            rows.back().push_back(cell.toString().toStdString());
    }
    return rows;
}

// A string cell's text as Excel reads it: "_xHHHH_" is the character HHHH
// (the writer writes a CR so). openpyxl leaves that step to its caller; the
// reader runs openpyxl's own unescape for it.
std::string excelText(const QJsonValue& cell) { return cell["text"].toString().toStdString(); }

// Exports and hands the path back, so that a call can sit inside readBack or csvRows. The check is
// not fatal: after a result other than Written the reader still runs on whatever is at that path.
QString write(const TExportTable& table, const QString& path, TExportFormat format) {
    EXPECT_EQ(ExportTable(table, path, format), TExportResult::Written);
    return path;
}

// Returns n copies of c, for any n. Callers pass ASCII letters, so n is at once the number of
// bytes, of characters and of UTF-16 units, and the lengths around the cell limit can be worked
// out directly.
std::string ten(std::size_t n, char c) { return std::string(n, c); }

// ---- hostile texts ---------------------------------------------------------------

struct TextCase {
    // Labels the case in failure messages and also fills the first column of the exported table.
    const char* why;
    // The cell as given to the table, in UTF-8. The workbook has to return exactly this, while the
    // CSV may differ from it by a guard.
    std::string text;
    std::string csv; // the field as the csv module reads it back
};

// The CSV fields differ from their texts only where the first character is =, +, -, @, a tab or a
// CR: an apostrophe is put in front, so "=1+2" is read back as "'=1+2". The same sign further on,
// as in "a=b", gets none. A new case needs its csv field worked out by this rule.
const std::vector<TextCase>& textCases() {
    // Built once and kept, so the table that is exported and the loop that checks it walk the same
    // cases in the same order.
    static const std::vector<TextCase> cases{
        {"plain text stays as it is", "Harbour Traders", "Harbour Traders"},
        {"a comma needs quotes", "Botha, Johan", "Botha, Johan"},
        {"quotes are doubled inside quotes", "say \"hi\"", "say \"hi\""},
        {"CR LF inside a field is one field", "line 1\r\nline 2", "line 1\r\nline 2"},
        {"a bare LF", "a\nb", "a\nb"},
        {"a bare CR", "a\rb", "a\rb"},
        {"a formula is not run", "=1+2", "'=1+2"},
        {"a hyperlink formula with quotes and commas", "=HYPERLINK(\"http://x\",\"y\")",
         "'=HYPERLINK(\"http://x\",\"y\")"},
        {"a leading plus", "+27 82 555 0101", "'+27 82 555 0101"},
        {"a leading minus in a text column", "-1", "'-1"},
        {"a leading at sign", "@SUM(A1)", "'@SUM(A1)"},
        {"a leading tab", "\tindented", "'\tindented"},
        {"a leading CR", "\rreturn", "'\rreturn"},
        {"an equals sign later is harmless", "a=b", "a=b"},
        {"a semicolon", "a;b", "a;b"},
        {"accents", "Ünïcödé ñ çà", "Ünïcödé ñ çà"},
        {"emoji", "Fixed 😀🔧", "Fixed 😀🔧"},
        {"an empty cell", "", ""},
        {"leading blanks kept", "  two blanks", "  two blanks"},
        {"the workbook's own escape as text", "x_x000D_y", "x_x000D_y"},
        {"a 10 000-character note", ten(10000, 'n'), ten(10000, 'n')},
    };
    return cases;
}

// One row for each case. EndRow closes the row, and a call left out would shift each later case
// away from its index.
TExportTable textTable() {
    TExportTable t("Notes", {{"Why", 150, TCellKind::Text}, {"Note", 300, TCellKind::Text}});
    for (const TextCase& c : textCases()) {
        t.AddCell(c.why);
        t.AddCell(c.text);
        t.EndRow();
    }
    return t;
}

class ExportTest : public ::testing::Test {
protected:
    // The framework makes a new fixture for each test, so each starts with an empty folder, and
    // the folder goes away with its files afterwards.
    QTemporaryDir dir;
    // Only puts the name together; no file is made.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(ExportTest, HostileTextsComeBackFromCsvInBothSeparators) {
    const TExportTable table = textTable();
    // Both rounds use the same file name, so the second also shows that an export replaces a file
    // already there.
    for (const auto& [format, separator] : {std::pair{TExportFormat::Csv, ','}, {TExportFormat::CsvSemicolon, ';'}}) {
        SCOPED_TRACE(std::string(1, separator));
        const auto rows = csvRows(write(table, path("texts.csv"), format), separator);
        // Fatal, since the loop below indexes by case. The count is a check in itself: a line
        // break that escaped its quotes would add a row.
        ASSERT_EQ(rows.size(), textCases().size() + 1);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Why", "Note"}));
        for (std::size_t i = 0; i < textCases().size(); ++i) {
            SCOPED_TRACE(textCases()[i].why);
            // Two cells whatever the text holds: without quotes, "a;b" would split into a third
            // cell in the semicolon round, and "Botha, Johan" in the comma round.
            ASSERT_EQ(rows[i + 1].size(), 2u);
            EXPECT_EQ(rows[i + 1][1], textCases()[i].csv);
        }
    }
}

TEST_F(ExportTest, HostileTextsComeBackFromTheWorkbookAsStringsWithoutFormulas) {
    const QJsonObject book = readBack({"xlsx", write(textTable(), path("texts.xlsx"), TExportFormat::Xlsx)});
    // The default of -1 makes a missing count fail; toInt() alone would give 0 and pass.
    EXPECT_EQ(book["formulas"].toInt(-1), 0);
    const QJsonArray rows = book["rows"].toArray();
    ASSERT_EQ(rows.size(), qsizetype(textCases().size() + 1));
    for (std::size_t i = 0; i < textCases().size(); ++i) {
        const TextCase& c = textCases()[i];
        SCOPED_TRACE(c.why);
        const QJsonValue cell = rows[qsizetype(i + 1)].toArray()[1];
        // An empty text is expected as an empty cell, not as a string of length zero, so there is
        // no type or text to compare.
        if (c.text.empty()) {
            EXPECT_EQ(cell["kind"].toString(), "empty");
            continue;
        }
        EXPECT_EQ(cell["type"].toString(), "s"); // a string, never "f"
        EXPECT_EQ(excelText(cell), c.text);      // no guard prefix: a string cell runs nothing
    }
}

// ---- typed cells -------------------------------------------------------------------

TDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return EncodeDateTime({y, mo, d, h, mi, s, ms});
}

// One value with its expected form in each format. The members after xlsxKind have defaults, so a
// case states just those that its kind is compared on.
struct TypedCase {
    const char* why;
    TCellKind kind;
    TCellValue value;
    std::string shown; // the list's text
    // The field under a comma separator, then under a semicolon, where numbers take a decimal
    // comma: 2.5 is written "2.5" and "2,5". Dates are the same in both.
    std::string csv, semicolon;
    // The workbook: "number" with its value, "date" with its ISO text,
    // "string" with its text, or "empty".
    const char* xlsxKind;
    // Compared for the kind "number" only; the kinds "date" and "string" are compared on text
    // instead.
    double number = 0;
    std::string text = {};
    // The cell's number format in the workbook; null leaves it unchecked.
    const char* format = nullptr;
};

// Currency holds ten-thousandths, so raw 12345000 is 1234.5 and raw -1 is -0.0001. The second
// shows that the file is written from the value: the list shows "-R 0.00", yet the exports keep
// all four decimals. A typed -3 gets no apostrophe, unlike the text "-1" in the other table, but a
// cell without a value falls back to its text and is guarded again, as "'-Fix Me". The large ID is
// 2 to the power 53, up to which a double holds every integer exactly.
const std::vector<TypedCase>& typedCases() {
    static const std::vector<TypedCase> cases{
        {"money: exact amount, no symbol or separators", TCellKind::Money, TCellValue::Money(Currency::fromRaw(12345000)),
         "R 1,234.50", "1234.5", "1234,5", "number", 1234.5, {}, "#,##0.00"},
        {"money: four decimals kept", TCellKind::Money, TCellValue::Money(Currency::fromRaw(-1)), "-R 0.00", "-0.0001",
         "-0,0001", "number", -0.0001, {}, "#,##0.00"},
        {"money: zero", TCellKind::Money, TCellValue::Money(Currency()), "R 0.00", "0", "0", "number", 0, {},
         "#,##0.00"},
        {"money: large", TCellKind::Money, TCellValue::Money(Currency::fromRaw(99999999999999)),
         "R 9,999,999,999.9999", "9999999999.9999", "9999999999,9999", "number", 9999999999.9999, {}, "#,##0.00"},
        {"quantity as stored", TCellKind::Quantity, TCellValue::Number(2.5), "2.5", "2.5", "2,5", "number", 2.5},
        {"quantity: a negative number is no formula", TCellKind::Quantity, TCellValue::Number(-3), "-3", "-3", "-3",
         "number", -3},
        {"quantity: shortest text that reads back", TCellKind::Quantity, TCellValue::Number(0.1), "0.1", "0.1", "0,1",
         "number", 0.1},
        {"quantity: huge", TCellKind::Quantity, TCellValue::Number(1e21), "1E21", "1e+21", "1e+21", "number", 1e21},
        {"a level that is no number keeps its text", TCellKind::Quantity,
         TCellValue::Number(std::numeric_limits<double>::quiet_NaN()), "NAN", "NAN", "NAN", "string", 0, "NAN"},
        {"date and time", TCellKind::Date, TCellValue::Date(at(2024, 3, 5, 14, 7, 9)), "2024-03-05 14:07:09",
         "2024-03-05 14:07:09", "2024-03-05 14:07:09", "date", 0, "2024-03-05 14:07:09.000", "yyyy-mm-dd hh:mm:ss"},
        {"a date before March 1900 (Excel's leap day)", TCellKind::Date, TCellValue::Date(at(1900, 1, 1, 0, 0, 0)),
         "1900-01-01 00:00:00", "1900-01-01 00:00:00", "1900-01-01 00:00:00", "date", 0, "1900-01-01 00:00:00.000",
         "yyyy-mm-dd hh:mm:ss"},
        {"a date no workbook holds stays text", TCellKind::Date, TCellValue::Date(at(1899, 12, 31, 0, 0, 0)),
         "1899-12-31 00:00:00", "1899-12-31 00:00:00", "1899-12-31 00:00:00", "string", 0, "1899-12-31 00:00:00"},
        {"a date that is not set is empty", TCellKind::Date, TCellValue::Date(TDateTime{0}), "1899-12-30 00:00:00", "",
         "", "empty"},
        {"ID as integer", TCellKind::Id, TCellValue::Integer(42), "42", "42", "42", "number", 42, {}, "0"},
        {"ID: large", TCellKind::Id, TCellValue::Integer(9007199254740992), "9007199254740992", "9007199254740992",
         "9007199254740992", "number", 9007199254740992.0, {}, "0"},
        {"a typed column's cell without a value is its text", TCellKind::Money, TCellValue(), "-Fix Me", "'-Fix Me",
         "'-Fix Me", "string", 0, "-Fix Me"},
    };
    return cases;
}

// The Value column is declared as text, yet its cells are expected as numbers and dates, so it is
// the value given to a cell that decides its form here, not the column's kind.
TExportTable typedTable() {
    TExportTable t("Values", {{"Why", 200, TCellKind::Text}, {"Value", 100, TCellKind::Text}});
    for (const TypedCase& c : typedCases()) {
        t.AddCell(c.why);
        // Passes both the list's text and the value; the text is what remains when the value is
        // empty or cannot be held as a number or a date.
        t.AddCell(c.shown, c.value);
        t.EndRow();
    }
    return t;
}

TEST_F(ExportTest, TypedCellsAreNumbersAndIsoDatesInCsv) {
    const TExportTable table = typedTable();
    for (const auto& [format, separator] : {std::pair{TExportFormat::Csv, ','}, {TExportFormat::CsvSemicolon, ';'}}) {
        SCOPED_TRACE(std::string(1, separator));
        const auto rows = csvRows(write(table, path("typed.csv"), format), separator);
        ASSERT_EQ(rows.size(), typedCases().size() + 1);
        for (std::size_t i = 0; i < typedCases().size(); ++i) {
            const TypedCase& c = typedCases()[i];
            SCOPED_TRACE(c.why);
            ASSERT_EQ(rows[i + 1].size(), 2u);
            // The format under test picks the expected field; a case without a decimal point has
            // the same text in both.
            EXPECT_EQ(rows[i + 1][1], separator == ',' ? c.csv : c.semicolon);
        }
    }
}

TEST_F(ExportTest, TypedCellsAreNumbersAndDatesInTheWorkbook) {
    const QJsonObject book = readBack({"xlsx", write(typedTable(), path("typed.xlsx"), TExportFormat::Xlsx)});
    EXPECT_EQ(book["formulas"].toInt(-1), 0);
    const QJsonArray rows = book["rows"].toArray();
    ASSERT_EQ(rows.size(), qsizetype(typedCases().size() + 1));
    for (std::size_t i = 0; i < typedCases().size(); ++i) {
        const TypedCase& c = typedCases()[i];
        SCOPED_TRACE(c.why);
        const QJsonValue cell = rows[qsizetype(i + 1)].toArray()[1];
        EXPECT_EQ(cell["kind"].toString().toStdString(), c.xlsxKind);
        // Each kind is compared on its own member. An "empty" cell has nothing beyond its kind to
        // compare.
        if (std::string(c.xlsxKind) == "number") {
            // Allows for the last few bits, as the number has passed through the sheet's decimal
            // text and JSON on its way here.
            EXPECT_DOUBLE_EQ(cell["value"].toDouble(), c.number);
        } else if (std::string(c.xlsxKind) == "date") {
            EXPECT_EQ(cell["value"].toString().toStdString(), c.text);
        } else if (std::string(c.xlsxKind) != "empty") {
            EXPECT_EQ(excelText(cell), c.text);
        }
        if (c.format) {
            EXPECT_EQ(cell["format"].toString().toStdString(), c.format);
        }
    }
}

// ---- the sheet and the file -----------------------------------------------------------

TEST_F(ExportTest, WorkbookHasNamedSheetBoldFrozenHeaderWidthsAndFilter) {
    // Each character a sheet name may not hold becomes a blank: the colon, the blank after it and
    // the bracket give three blanks, "]/" gives two, and the blank left by the final "?" is
    // trimmed. Notes names no kind and so takes the default.
    TExportTable t("Jobs: [open]/all?", {{"ID", 40, TCellKind::Id}, {"Status", 70, TCellKind::Text}, {"Notes", 250}});
    for (int i = 1; i <= 3; ++i) {
        t.AddCell(std::to_string(i), TCellValue::Integer(i));
        t.AddCell("Active");
        t.AddCell("n");
        t.EndRow();
    }
    const QJsonObject book = readBack({"xlsx", write(t, path("jobs.xlsx"), TExportFormat::Xlsx)});
    EXPECT_EQ(book["sheets"].toArray(), QJsonArray({QStringLiteral("Jobs   open  all")}));
    // The first cell that still scrolls, so row 1 alone is frozen.
    EXPECT_EQ(book["freeze"].toString(), "A2");
    // Header and data together: three columns, and one header row plus three rows.
    EXPECT_EQ(book["filter"].toString(), "A1:C4");
    const QJsonArray header = book["rows"].toArray()[0].toArray();
    ASSERT_EQ(header.size(), 3);
    for (const QJsonValue cell : header)
        EXPECT_TRUE(cell["bold"].toBool()) << cell["value"].toString().toStdString();
    EXPECT_EQ(header[2]["value"].toString(), "Notes");
    // A cell of the first data row, to show that bold stops at the header.
    EXPECT_FALSE(book["rows"].toArray().at(1).toArray().at(1)["bold"].toBool());
    // Widths in the workbook's character units, wider columns wider.
    const QJsonObject widths = book["widths"].toObject();
    const double a = widths["A"].toDouble(), b = widths["B"].toDouble(), c = widths["C"].toDouble();
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // 250 / 7 is about 35.7, so a width between 33.7 and 37.7 passes.
    EXPECT_NEAR(c, 250 / 7.0, 2.0);
}

// With no rows the filter still spans the header, A1:B1, and the CSV is the mark and one line that
// ends in CR LF.
TEST_F(ExportTest, EmptyListHasItsHeaderOnly) {
    TExportTable t("Bins", {{"ID", 40, TCellKind::Id}, {"Bin", 60}});
    EXPECT_EQ(CsvText(t, TCsvFormat::Comma()), "\xEF\xBB\xBFID,Bin\r\n");
    const QJsonObject book = readBack({"xlsx", write(t, path("bins.xlsx"), TExportFormat::Xlsx)});
    EXPECT_EQ(book["rows"].toArray().size(), 1);
    EXPECT_EQ(book["filter"].toString(), "A1:B1");
}

TEST_F(ExportTest, CsvBytesAreUtf8WithBomAndCrlf) {
    // The columns give a name only; width and kind take their defaults.
    TExportTable t("T", {{"A"}, {"B"}});
    t.AddCell("é");
    // Text and value differ on purpose: raw 25000 is 2.5, and the bytes below hold 2.5 and not the
    // text "2".
    t.AddCell("2", TCellValue::Money(Currency::fromRaw(25000)));
    t.EndRow();
    t.AddCell("short row"); // the missing cell is empty
    t.EndRow();
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows: "\xBFA" would be read as one escape. The short row still ends in a separator, so
    // each line has as many fields as the header.
    EXPECT_EQ(CsvText(t, TCsvFormat::Comma()), "\xEF\xBB\xBF" "A,B\r\n\xC3\xA9,2.5\r\nshort row,\r\n");
    EXPECT_EQ(CsvText(t, TCsvFormat::Semicolon()), "\xEF\xBB\xBF" "A;B\r\n\xC3\xA9;2,5\r\nshort row;\r\n");
}

TEST_F(ExportTest, ClipboardTextIsTabSeparatedWithQuotedCellsThatSpreadsheetsReadAsOne) {
    TExportTable t("T", {{"Name"}, {"Qty", 0, TCellKind::Quantity}});
    t.AddCell("tab\there");
    t.AddCell("1.5", TCellValue::Number(1.5));
    t.EndRow();
    t.AddCell("say \"x\", two\nlines");
    t.AddCell("2", TCellValue::Number(2));
    t.EndRow();
    // Clipboard text differs from the files: no byte-order mark and a bare LF after each row.
    // Cells that hold a tab, a quote or a line break are quoted, so none of them ends its cell
    // early.
    const std::string text = CsvText(t, TCsvFormat::Clipboard());
    EXPECT_EQ(text, "Name\tQty\n\"tab\there\"\t1.5\n\"say \"\"x\"\", two\nlines\"\t2\n");
    // ... and Python's csv module, as a spreadsheet's paste, reads the cells back.
    QFile f(path("clip.tsv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Added for csvRows alone, which expects a mark; the clipboard text has none.
    f.write("\xEF\xBB\xBF");
    f.write(text.data(), qint64(text.size()));
    // Closed before the reader starts, so that buffered bytes are in the file.
    f.close();
    const auto rows = csvRows(f.fileName(), '\t');
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], "tab\there");
    EXPECT_EQ(rows[2][0], "say \"x\", two\nlines");
    // A locale with decimal commas pastes its own numbers.
    EXPECT_EQ(CsvText(t, TCsvFormat::Clipboard(',')), "Name\tQty\n\"tab\there\"\t1,5\n\"say \"\"x\"\", two\nlines\"\t2\n");
}

TEST_F(ExportTest, TextsLongerThanAWorkbookCellAreCutAtItsLimitInTheWorkbookOnly) {
    // The limit is 32767 characters. The text "_x0041_" looks like an escape, so its first
    // underscore is itself written as "_x005F_", which makes 13 characters of 7 and leaves room
    // for 32767 - 13 = 32754 letters.
    const struct {
        const char* why;
        std::string text;
        std::string inWorkbook;
    } cases[] = {
        {"the escape of a literal escape counts", "_x0041_" + ten(40000, 'a'), "_x0041_" + ten(32767 - 13, 'a')},
        // Excel counts UTF-16 units: the emoji needs two, one is left.
        {"a character is never cut in two", ten(32766, 'b') + "😀" + ten(10, 'c'), ten(32766, 'b')},
    };
    TExportTable t("Long", {{"Note"}});
    for (const auto& c : cases) {
        t.AddCell(c.text);
        t.EndRow();
    }
    const auto rows = csvRows(write(t, path("long.csv"), TExportFormat::Csv), ',');
    const QJsonArray sheet =
        readBack({"xlsx", write(t, path("long.xlsx"), TExportFormat::Xlsx)})["rows"].toArray();
    ASSERT_EQ(rows.size(), std::size(cases) + 1);
    ASSERT_EQ(sheet.size(), qsizetype(std::size(cases) + 1));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].why);
        // The CSV keeps the full text, all 40007 characters of the first case.
        EXPECT_EQ(rows[i + 1][0], cases[i].text);
        EXPECT_EQ(excelText(sheet[qsizetype(i + 1)].toArray()[0]), cases[i].inWorkbook);
    }
}

TEST_F(ExportTest, AFileThatCannotBeWrittenNamesThePathAndTheReason) {
    // A plain file stands where the target needs a folder. The export then fails whatever rights
    // the user has, whereas a read-only folder would not stop an administrator.
    QFile blocker(path("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString target = path("not-a-folder") + "/list.csv";
    for (const TExportFormat format : {TExportFormat::Csv, TExportFormat::Xlsx}) {
        // Caught by hand because the message is checked too, which EXPECT_THROW alone does not do.
        try {
            ExportTable(textTable(), target, format);
            // Reached only when the export did not throw.
            ADD_FAILURE() << "no error";
        } catch (const TExportError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(target.toStdString()), std::string::npos) << what;
            EXPECT_NE(what.find("Not a directory"), std::string::npos) << what;
        }
    }
}

TEST_F(ExportTest, CancelledExportLeavesTheOldFileAndNoTemporaryOne) {
    for (const TExportFormat format : {TExportFormat::Csv, TExportFormat::Xlsx}) {
        // A folder of its own for each format, so the listing below shows what this one export
        // left.
        QTemporaryDir folder;
        const QString target = folder.filePath("list.out");
        {
            // The inner block closes the file before the export, so "old" is on disk by then.
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        TExportProgress progress;
        // Set before the call, so the outcome does not depend on how fast the export runs.
        progress.cancel = true;
        EXPECT_EQ(ExportTable(textTable(), target, format, &progress), TExportResult::Cancelled);
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old");
        // Hidden files are listed as well, since a temporary file may have a name that starts with
        // a dot.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.out"});
    }
}

TEST_F(ExportTest, AFailedWorkbookLeavesNothingUnderTheName) {
    // More rows than a sheet holds: refused before a file is made.
    TExportTable t("Big", {{"N"}});
    // A sheet has 1,048,576 rows and the header takes one of them, so this many data rows is one
    // too many.
    t.Reserve(1'048'576);
    // EndRow without cells still counts as a row, which keeps the table small in memory.
    for (int i = 0; i < 1'048'576; ++i)
        t.EndRow();
    const QString target = path("big.xlsx");
    EXPECT_THROW(ExportTable(t, target, TExportFormat::Xlsx), TExportError);
    // The folder was empty before, so neither the target nor a temporary file may be there now.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

// ---- what the workbook's own writer must get right -----------------------------------

TEST_F(ExportTest, WorkbookIsAnIntactArchiveThatNamesItsFilterOnTheSheet) {
    // An apostrophe doubles in the filter's formula; & and < are XML's.
    TExportTable t("Bob's & Co <list>", {{"ID", 40, TCellKind::Id}, {"Name", 100}});
    t.AddCell("1", TCellValue::Integer(1));
    t.AddCell("a");
    t.EndRow();
    const QJsonObject book = readBack({"xlsx", write(t, path("bob.xlsx"), TExportFormat::Xlsx)});
    // An absent key reads as undefined, which is not null, so a reader that reported nothing fails
    // here too.
    EXPECT_TRUE(book["damaged"].isNull()) << book["damaged"].toString().toStdString();
    // Unlike a slash or a bracket, these characters are allowed in a sheet name and must come back
    // unchanged.
    EXPECT_EQ(book["sheets"].toArray(), QJsonArray({QStringLiteral("Bob's & Co <list>")}));
    const QJsonArray names = book["definedNames"].toArray();
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0]["name"].toString(), "_xlnm._FilterDatabase");
    // The same range as the sheet's own filter, in absolute form with the sheet's name: a header
    // and one row over two columns.
    EXPECT_EQ(names[0]["text"].toString(), "'Bob''s & Co <list>'!$A$1:$B$2");
    EXPECT_EQ(book["filter"].toString(), "A1:B2");
}

TEST_F(ExportTest, ALargeSheetStreamsThroughTheArchiveIntact) {
    // Several megabytes of sheet: deflated and check-summed in many pieces.
    constexpr int Rows = 12000;
    TExportTable t("Many", {{"ID", 40, TCellKind::Id}, {"Text", 100}, {"Price", 60, TCellKind::Money}});
    for (int i = 0; i < Rows; ++i) {
        t.AddCell(std::to_string(i), TCellValue::Integer(i));
        // The lengths run from 0 to 600 and start again, about 3.5 million letters in all, so rows
        // do not fall at regular places in the stream.
        t.AddCell("row " + std::to_string(i) + " " + ten(std::size_t(i % 601), 'x'));
        // The text is empty, so the number read back can only come from the value: raw i * 12345
        // is i * 1.2345.
        t.AddCell("", TCellValue::Money(Currency::fromRaw(std::int64_t(i) * 12345)));
        t.EndRow();
    }
    const QJsonObject book = readBack({"xlsx", write(t, path("many.xlsx"), TExportFormat::Xlsx)});
    EXPECT_TRUE(book["damaged"].isNull()) << book["damaged"].toString().toStdString();
    const QJsonArray rows = book["rows"].toArray();
    ASSERT_EQ(rows.size(), Rows + 1);
    // Samples the start, the longest text (row 600), a row well inside and the last one. Row 0 has
    // no letters after its blank, so it also shows that a blank at the end is kept.
    for (const int i : {0, 1, 600, 7777, Rows - 1}) {
        SCOPED_TRACE(i);
        const QJsonArray row = rows[i + 1].toArray();
        // Row 0 has ID 0, so the default must be another number for a missing value to be noticed.
        EXPECT_EQ(row[0]["value"].toInt(-1), i);
        EXPECT_EQ(excelText(row[1]), "row " + std::to_string(i) + " " + ten(std::size_t(i % 601), 'x'));
        EXPECT_DOUBLE_EQ(row[2]["value"].toDouble(), i * 1.2345);
    }
}

TEST_F(ExportTest, CharactersXmlCannotHoldKeepTheWorkbookReadable) {
    // Built by appending because it starts with a NUL, at which a string made from a literal would
    // end. It holds the 32 characters below the blank; the case adds 0x7F and puts the whole
    // between < and >, which need escaping in XML themselves.
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls += char(c);
    // Bad bytes are replaced one for one, not one for each sequence: the four groups hold 1, 1, 3
    // and 2 of them, so seven U+FFFD are expected with the blanks between them untouched.
    const struct {
        const char* why;
        std::string text;
        std::string inWorkbook;
    } cases[] = {
        // A NUL once ended the text there.
        {"every control character comes back", "<" + controls + "\x7F>", "<" + controls + "\x7F>"},
        {"U+FFFE and U+FFFF are no XML characters",
         "a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF"
         "c",
         "a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF"
         "c"},
        // Raw, these bytes made the sheet unreadable.
        {"bytes that are no UTF-8 become U+FFFD", "x\xC3 \xFF \xED\xA0\x80 \xF0\x9F",
         "x\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"blanks at the end are kept", "trailing  ", "trailing  "},
        {"a line break at the start is kept", "\nsecond line", "\nsecond line"},
    };
    TExportTable t("Odd", {{"Note"}});
    for (const auto& c : cases) {
        t.AddCell(c.text);
        t.EndRow();
    }
    const QJsonObject book = readBack({"xlsx", write(t, path("odd.xlsx"), TExportFormat::Xlsx)});
    const QJsonArray sheet = book["rows"].toArray();
    ASSERT_EQ(sheet.size(), qsizetype(std::size(cases) + 1));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].why);
        EXPECT_EQ(excelText(sheet[qsizetype(i + 1)].toArray()[0]), cases[i].inWorkbook);
    }
}

TEST_F(ExportTest, TheCellLimitCountsWhatExcelCountsAtTheCut) {
    const std::string emoji = "😀";
    // Worked against the limit of 32767: 32765 letters and an emoji's two units fill it exactly. A
    // CR counts as one although it is stored as a longer escape, so 32766 letters leave room for
    // the first CR and not the second. After 32757 letters, 13 more would make 32770.
    const struct {
        const char* why;
        std::string text;
        std::string inWorkbook;
    } cases[] = {
        {"an emoji that fits exactly", ten(32765, 'a') + emoji + "z", ten(32765, 'a') + emoji},
        {"emoji all the way: 16 383 of them, 32 766 units",
         [&] {
             // An emoji is several bytes in UTF-8, so ten(), which repeats a single char, cannot
             // build this. 20000 of them are 40000 units; one more than 16383 would need 32768.
             std::string s;
             for (int i = 0; i < 20000; ++i)
                 s += emoji;
             return s;
         }(),
         [&] {
             std::string s;
             for (int i = 0; i < 16383; ++i)
                 s += emoji;
             return s;
         }()},
        {"a control character is one character", ten(32766, 'c') + "\r\rz", ten(32766, 'c') + "\r"},
        // Escaped, the escape needs 13 characters where 10 are left: the cell
        // ends before it rather than holding a cut escape Excel would misread.
        {"an escape that does not fit is left out whole", ten(32757, 'e') + "_x0041_tail", ten(32757, 'e')},
        {"accents are one character each",
         [&] {
             // Each é is two bytes but one unit. The cut falls at 32767 characters, which is 65534
             // bytes, so a limit counted in bytes would fail here.
             std::string s;
             for (int i = 0; i < 33000; ++i)
                 s += "é";
             return s;
         }(),
         [&] {
             std::string s;
             for (int i = 0; i < 32767; ++i)
                 s += "é";
             return s;
         }()},
    };
    TExportTable t("Cut", {{"Note"}});
    for (const auto& c : cases) {
        t.AddCell(c.text);
        t.EndRow();
    }
    const QJsonArray sheet =
        readBack({"xlsx", write(t, path("cut.xlsx"), TExportFormat::Xlsx)})["rows"].toArray();
    ASSERT_EQ(sheet.size(), qsizetype(std::size(cases) + 1));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].why);
        const std::string got = excelText(sheet[qsizetype(i + 1)].toArray()[0]);
        // Sizes are compared first and the texts only as true or false, so a failure prints two
        // numbers instead of two texts of tens of thousands of characters.
        EXPECT_EQ(got.size(), cases[i].inWorkbook.size());
        EXPECT_TRUE(got == cases[i].inWorkbook);
    }
}

TEST(SheetNameTest, FollowsExcelsRules) {
    // A sheet name holds at most 31 characters. "General Stock and all of its do" is exactly 31,
    // and so are the four accented words with their three blanks, counted in characters and not
    // bytes. Apostrophes go from both ends, so "'''" leaves nothing and gets the same fallback as
    // an empty name. Excel keeps the name "history" for itself, hence the added word.
    const struct {
        const char* list;
        const char* sheet;
    } cases[] = {
        {"Jobs", "Jobs"},
        {"a[b]c:d*e?f/g\\h", "a b c d e f g h"},
        {"'quoted'", "quoted"},
        {"", "Sheet1"},
        {"'''", "Sheet1"},
        {"history", "history list"},
        {"General Stock and all of its documents", "General Stock and all of its do"},
        {"Ünïcödé Ünïcödé Ünïcödé Ünïcödé Ü", "Ünïcödé Ünïcödé Ünïcödé Ünïcödé"},
        {"tab\there", "tab here"},
    };
    // The cases call SheetName directly, without a fixture or a file.
    for (const auto& c : cases)
        EXPECT_EQ(SheetName(c.list), c.sheet) << c.list;
}

} // namespace
