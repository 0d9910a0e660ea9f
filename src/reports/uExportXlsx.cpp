// The Excel workbook of an export table, written as the zip of its few
// parts with the sheet's XML made and deflated as the rows go: one sheet, a
// bold and frozen header row with an auto filter, the list's column widths,
// numbers and dates as typed cells and every text as an inline string cell
// (never a formula, whatever it starts with).
#include "uExportFormats.h"
#include "uExportZip.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vantorly::reports {

namespace {

// Excel's limits: rows and columns per sheet, characters (UTF-16 units) per
// cell.
constexpr std::size_t MaxRows = 1'048'576;
constexpr std::size_t MaxColumns = 16'384;
constexpr std::size_t MaxCellCharacters = 32'767;
// The dates a workbook can hold: 1900-01-01 to 9999-12-31 (serial days).
constexpr double FirstExcelDay = 2;
constexpr double LastExcelDay = 2'958'466;
// Day 61 is 1900-03-01 in both counts; before it Excel counts a 29 February
// 1900 that never was, one day fewer than ours.
constexpr double ExcelLeapDay = 61;

// Style indexes of styles.xml's cellXfs.
constexpr const char* BoldStyle = "1";
constexpr const char* IntegerStyle = "2";
constexpr const char* MoneyStyle = "3";
constexpr const char* DateStyle = "4";

// The bytes a cell's text can become at most: every character of the
// longest cell an escape of seven bytes, the escape of a literal escape at
// its end, and room for the markup.
constexpr std::size_t MaxCellBytes = 7 * MaxCellCharacters + 13 + 128;

[[noreturn]] void fail(const QString& shownPath, const QString& why) {
    throw TExportError(QStringLiteral("Cannot write \"%1\": %2").arg(shownPath, why).toStdString());
}

// Bytes that go into a text as they are: printable ASCII but the ones XML
// escapes and the underscore that may start a workbook escape.
constexpr std::array<bool, 256> plainBytes() {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[std::size_t(c)] = c != '&' && c != '<' && c != '>' && c != '_';
    return plain;
}
constexpr std::array<bool, 256> Plain = plainBytes();

bool isHex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether a workbook escape "_xHHHH_" starts at `at`.
bool escapeAt(const unsigned char* s, std::size_t n, std::size_t at) {
    return at + 6 < n && s[at + 1] == 'x' && isHex(s[at + 2]) && isHex(s[at + 3]) && isHex(s[at + 4]) &&
           isHex(s[at + 5]) && s[at + 6] == '_';
}

// The length of the well-formed UTF-8 sequence at s (RFC 3629: no
// surrogates, nothing past U+10FFFF, no overlong forms), 0 for none.
std::size_t sequenceAt(const unsigned char* s, std::size_t n) {
    const unsigned char c = s[0];
    auto cont = [&](std::size_t i) { return i < n && (s[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (n < 3 || !cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && s[1] < 0xA0) return 0;
        if (c == 0xED && s[1] > 0x9F) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (n < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && s[1] < 0x90) return 0;
        if (c == 0xF4 && s[1] > 0x8F) return 0;
        return 4;
    }
    return 0;
}

char* copy(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

const char HexDigits[] = "0123456789ABCDEF";

// "_xHHHH_": the character, as Excel reads it back.
char* putEscape(char* p, unsigned code) {
    *p++ = '_';
    *p++ = 'x';
    for (int shift = 12; shift >= 0; shift -= 4)
        *p++ = HexDigits[(code >> shift) & 0xF];
    *p++ = '_';
    return p;
}

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A cell's text as the content of its <t>, cut at the cell's limit as Excel
// counts (UTF-16 units, never inside a character). Characters XML cannot
// hold are written as workbook escapes ("_x000D_" for a CR, which an XML
// reader would otherwise turn into a LF), a literal escape in the text keeps
// itself by an escaped underscore ("_x005F_x0041_"; these six characters
// count against the limit), and bytes that are no UTF-8 become U+FFFD, so
// the sheet stays well-formed XML whatever the list held. Returns the end of
// what it wrote; `taken` is how many bytes of the text went in.
char* putText(char* p, std::string_view text, std::size_t& taken) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0, units = 0;
    while (i < n && units < MaxCellCharacters) {
        const std::size_t stop = std::min(n, i + (MaxCellCharacters - units));
        std::size_t j = i;
        while (j < stop && Plain[s[j]])
            ++j;
        std::memcpy(p, s + i, j - i);
        p += j - i;
        units += j - i;
        i = j;
        if (i == stop) continue;
        const unsigned char c = s[i];
        if (c == '_' && escapeAt(s, n, i)) {
            // When the escaped escape does not fit, the cell ends before it.
            if (units + 13 > MaxCellCharacters) break;
            p = copy(p, "_x005F");
            p = copy(p, std::string_view(text.data() + i, 7));
            units += 13;
            i += 7;
            continue;
        }
        if (c < 0x80) {
            switch (c) {
            case '&':
                p = copy(p, "&amp;");
                break;
            case '<':
                p = copy(p, "&lt;");
                break;
            case '>':
                p = copy(p, "&gt;");
                break;
            case '_':
            case '\t':
            case '\n':
                *p++ = char(c);
                break;
            default:
                p = putEscape(p, c);
                break; // a control character
            }
            ++units;
            ++i;
            continue;
        }
        const std::size_t len = sequenceAt(s + i, n - i);
        if (len == 0) {
            p = copy(p, "\xEF\xBF\xBD");
            ++units;
            ++i;
            continue;
        }
        const std::size_t u = len == 4 ? 2 : 1;
        if (units + u > MaxCellCharacters) break;
        if (len == 3 && c == 0xEF && s[i + 1] == 0xBF && s[i + 2] >= 0xBE)
            p = putEscape(p, s[i + 2] == 0xBE ? 0xFFFEu : 0xFFFFu); // no XML characters
        else
            p = copy(p, std::string_view(text.data() + i, len));
        units += u;
        i += len;
    }
    taken = i;
    return p;
}

// A text for an attribute or a part's element: XML-escaped, bytes that are
// no UTF-8 and the characters XML cannot hold as U+FFFD.
void appendXml(std::string& out, std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c < 0x20 && c != '\t' && c != '\n' ? ' ' : char(c);
            }
            ++i;
            continue;
        }
        const std::size_t len = sequenceAt(s + i, text.size() - i);
        if (len == 0 || (len == 3 && c == 0xEF && s[i + 1] == 0xBF && s[i + 2] >= 0xBE)) {
            out += "\xEF\xBF\xBD";
            i += len == 0 ? 1 : len;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
    }
}

std::string columnName(std::size_t column) {
    std::string name;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

template <typename T> std::string numberText(T value) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, ec == std::errc() ? end : buf);
}

// Excel's width of a column shown `pixels` wide (a digit of its default
// font is 7 pixels), in 1/256 of a character as Excel keeps it.
double columnWidth(int pixels) { return std::floor(double(pixels) * 256 / 7) / 256; }

// The sheet's XML as it is made, handed to the archive a piece at a time.
class TSheetStream {
public:
    explicit TSheetStream(TZipWriter& zip)
        : zip_(zip), data_(std::make_unique<char[]>(Capacity)), p_(data_.get()) {}
    // Room for `bytes` more (at most MaxCellBytes).
    char* room(std::size_t bytes) {
        if (std::size_t(data_.get() + Capacity - p_) < bytes) flush();
        return p_;
    }
    void advance(char* to) { p_ = to; }
    void put(std::string_view s) {
        while (s.size() > Capacity / 2) {
            put(s.substr(0, Capacity / 2));
            s.remove_prefix(Capacity / 2);
        }
        advance(copy(room(s.size()), s));
    }
    void flush() {
        zip_.Write(data_.get(), std::size_t(p_ - data_.get()));
        p_ = data_.get();
    }

private:
    static constexpr std::size_t Piece = std::size_t(1) << 20;
    static constexpr std::size_t Capacity = Piece + MaxCellBytes;
    TZipWriter& zip_;
    std::unique_ptr<char[]> data_;
    char* p_;
};

class TSheetWriter {
public:
    TSheetWriter(const TExportTable& table, TSheetStream& out) : table_(table), out_(out) {
        for (std::size_t c = 0; c < table.ColumnCount(); ++c)
            refs_.push_back(columnName(c));
    }

    bool Write(TExportProgress* progress);

private:
    // <c r="B7" s="2" (the style when there is one), after the row's own
    // start if this is its first cell.
    char* cellStart(char* p, std::size_t column, const char* style) {
        p = openRow(p);
        p = copy(p, "<c r=\"");
        p = copy(p, refs_[column]);
        p = copy(p, row_);
        if (style) {
            p = copy(p, " s=\"");
            p = copy(p, style);
            p = copy(p, "\"");
        }
        return p;
    }
    // The row numbered `number` (from 1) begins; its element is opened by
    // its first cell, so a row without cells has none.
    void beginRow(std::size_t number) {
        char* end = std::to_chars(rowBuf_, rowBuf_ + sizeof rowBuf_ - 1, number).ptr;
        *end++ = '"';
        row_ = std::string_view(rowBuf_, std::size_t(end - rowBuf_));
        rowOpen_ = false;
    }
    char* openRow(char* p) {
        if (rowOpen_) return p;
        rowOpen_ = true;
        p = copy(p, "<row r=\"");
        p = copy(p, row_);
        return copy(p, ">");
    }
    void endRow() {
        if (rowOpen_) out_.advance(copy(out_.room(8), "</row>"));
    }
    void text(std::size_t column, std::string_view text, const char* style);
    void number(std::size_t column, const char* style, auto write);
    void cell(std::size_t row, std::size_t column);

    const TExportTable& table_;
    TSheetStream& out_;
    std::vector<std::string> refs_;
    char rowBuf_[24];
    std::string_view row_;
    bool rowOpen_ = false;
    std::string scratch_;
};

void TSheetWriter::text(std::size_t column, std::string_view text, const char* style) {
    if (text.empty()) return;
    char* p = out_.room(MaxCellBytes);
    p = cellStart(p, column, style);
    p = copy(p, " t=\"inlineStr\"><is><t");
    char* const tag = p;
    *p++ = '>';
    std::size_t taken = 0;
    p = putText(p, text, taken);
    // Blanks at either end are the text's own.
    if (isBlank(static_cast<unsigned char>(text.front())) ||
        isBlank(static_cast<unsigned char>(text[taken - 1]))) {
        constexpr std::string_view Preserve = " xml:space=\"preserve\"";
        std::memmove(tag + Preserve.size(), tag, std::size_t(p - tag));
        std::memcpy(tag, Preserve.data(), Preserve.size());
        p += Preserve.size();
    }
    out_.advance(copy(p, "</t></is></c>"));
}

void TSheetWriter::number(std::size_t column, const char* style, auto write) {
    char* p = out_.room(256);
    p = cellStart(p, column, style);
    p = copy(p, "><v>");
    p = write(p);
    out_.advance(copy(p, "</v></c>"));
}

void TSheetWriter::cell(std::size_t row, std::size_t column) {
    const TCellValue value = table_.Value(row, column);
    switch (value.type()) {
    case TCellValue::Type::Money:
        number(column, MoneyStyle, [&](char* p) { return p + value.money().toChars(p); });
        return;
    case TCellValue::Type::Number: {
        const double v = value.number();
        if (!std::isfinite(v)) break; // a level that is no number keeps its text
        number(column, nullptr, [&](char* p) { return std::to_chars(p, p + 32, v).ptr; });
        return;
    }
    case TCellValue::Type::Date: {
        const double days = value.date().value;
        if (days == 0) return; // not set
        const DateTimeParts t = DecodeDateTime(value.date());
        if (days < FirstExcelDay || days >= LastExcelDay || t.year > 9999) {
            // Before 1900 or after 9999: no date cell can hold it.
            scratch_.clear();
            AppendStampText(scratch_, value.date());
            text(column, scratch_, nullptr);
            return;
        }
        double serial = EncodeDateTime({t.year, t.month, t.day, 0, 0, 0, 0}).value;
        if (serial < ExcelLeapDay) serial -= 1;
        serial += (t.hour * 3600 + t.minute * 60 + t.second + t.millisecond / 1000.0) / 86400;
        number(column, DateStyle, [&](char* p) { return std::to_chars(p, p + 32, serial).ptr; });
        return;
    }
    case TCellValue::Type::Integer:
        number(column, IntegerStyle, [&](char* p) { return std::to_chars(p, p + 24, value.integer()).ptr; });
        return;
    case TCellValue::Type::None:
        break;
    }
    text(column, table_.Text(row, column), nullptr);
}

bool TSheetWriter::Write(TExportProgress* progress) {
    const std::size_t columns = table_.ColumnCount();
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    const std::string lastCell = columns ? refs_.back() + std::to_string(table_.RowCount() + 1) : "A1";
    head += "<dimension ref=\"" + (columns ? "A1:" + lastCell : lastCell) + "\"/>";
    head += "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
            "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
            "<selection pane=\"bottomLeft\"/></sheetView></sheetViews>"
            "<sheetFormatPr defaultRowHeight=\"15\"/>";
    out_.put(head);
    bool cols = false;
    for (std::size_t c = 0; c < columns; ++c) {
        const int width = table_.Columns()[c].width;
        if (width <= 0) continue;
        std::string col = cols ? "" : "<cols>";
        cols = true;
        const std::string n = std::to_string(c + 1);
        col += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + numberText(columnWidth(width)) +
               "\" customWidth=\"1\"/>";
        out_.put(col);
    }
    if (cols) out_.put("</cols>");
    out_.put("<sheetData>");

    beginRow(1);
    for (std::size_t c = 0; c < columns; ++c)
        text(c, table_.Columns()[c].caption, BoldStyle);
    endRow();

    for (std::size_t r = 0; r < table_.RowCount(); ++r) {
        if (progress && (r & 1023) == 0) {
            if (progress->cancel.load(std::memory_order_relaxed)) return false;
            progress->rowsDone.store(r, std::memory_order_relaxed);
        }
        beginRow(r + 2);
        for (std::size_t c = 0; c < columns; ++c)
            cell(r, c);
        endRow();
    }
    std::string tail = "</sheetData>";
    if (columns) tail += "<autoFilter ref=\"A1:" + lastCell + "\"/>";
    tail +=
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
        "</worksheet>";
    out_.put(tail);
    out_.flush();
    return true;
}

constexpr const char* XmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

std::string contentTypes() {
    return std::string(XmlHead) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/docProps/app.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
           "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
           "</Types>";
}

std::string packageRelations() {
    return std::string(XmlHead) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"xl/workbook.xml\"/>"
           "<Relationship Id=\"rId2\" "
           "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
           "Target=\"docProps/core.xml\"/>"
           "<Relationship Id=\"rId3\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
           "Target=\"docProps/app.xml\"/>"
           "</Relationships>";
}

std::string appProperties(const std::string& sheetName) {
    std::string s =
        std::string(XmlHead) +
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<Application>Vantorly</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
        "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets"
        "</vt:lpstr></vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs>"
        "<TitlesOfParts><vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>";
    appendXml(s, sheetName);
    s += "</vt:lpstr></vt:vector></TitlesOfParts><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</"
         "SharedDoc>"
         "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion></Properties>";
    return s;
}

std::string coreProperties() {
    const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    return std::string(XmlHead) +
           "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
           now + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now +
           "</dcterms:modified></cp:coreProperties>";
}

// The sheet in a formula: quoted, its apostrophes doubled.
std::string quotedSheet(const std::string& sheetName) {
    std::string q = "'";
    for (const char c : sheetName) {
        if (c == '\'') q += '\'';
        q += c;
    }
    return q + "'";
}

std::string workbook(const std::string& sheetName, const TExportTable& table) {
    std::string s = std::string(XmlHead) +
                    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                    "<workbookPr/><bookViews><workbookView/></bookViews><sheets><sheet name=\"";
    appendXml(s, sheetName);
    s += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
    if (table.ColumnCount() > 0) {
        // The auto filter's range, as Excel itself names it.
        s += "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">";
        appendXml(s, quotedSheet(sheetName) + "!$A$1:$" + columnName(table.ColumnCount() - 1) + "$" +
                         std::to_string(table.RowCount() + 1));
        s += "</definedName></definedNames>";
    }
    s += "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
    return s;
}

std::string workbookRelations() {
    return std::string(XmlHead) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
           "Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId2\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
           "Target=\"styles.xml\"/>"
           "</Relationships>";
}

// Cell styles in the order of the *Style constants: plain, bold, integer,
// money with the currency's two decimals, date and time.
std::string styles() {
    return std::string(XmlHead) +
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"0\"/>"
           "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00\"/>"
           "<numFmt numFmtId=\"166\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/></numFmts>"
           "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
           "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"166\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
           "builtinId=\"0\"/></cellStyles>"
           "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
           "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
}

} // namespace

bool WriteXlsx(const TExportTable& table, QIODevice& device, const QString& shownPath,
               TExportProgress* progress) {
    if (table.RowCount() + 1 > MaxRows)
        fail(shownPath, QStringLiteral("a workbook sheet holds at most %1 rows, the list has %2")
                            .arg(MaxRows - 1)
                            .arg(table.RowCount()));
    if (table.ColumnCount() > MaxColumns)
        fail(shownPath, QStringLiteral("a workbook sheet holds at most %1 columns").arg(MaxColumns));
    const std::string sheetName = SheetName(table.Name());

    TZipWriter zip(device, shownPath);
    zip.Add("[Content_Types].xml", contentTypes());
    zip.Add("_rels/.rels", packageRelations());
    zip.Add("docProps/app.xml", appProperties(sheetName));
    zip.Add("docProps/core.xml", coreProperties());
    zip.Add("xl/workbook.xml", workbook(sheetName, table));
    zip.Add("xl/_rels/workbook.xml.rels", workbookRelations());
    zip.Add("xl/styles.xml", styles());

    zip.Begin("xl/worksheets/sheet1.xml", true);
    TSheetStream stream(zip);
    TSheetWriter sheet(table, stream);
    if (!sheet.Write(progress)) return false;
    zip.End();
    if (progress && progress->cancel.load()) return false;
    zip.Finish();
    if (progress) progress->rowsDone.store(table.RowCount());
    return true;
}

} // namespace vantorly::reports
