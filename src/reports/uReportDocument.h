#pragma once
// A printed document built from records, without widgets: a masthead, fields,
// wrapped texts, tables, sums and signature lines, laid out on the pages of
// whatever device prints it (a printer, the print preview, a PDF file). The
// document is divided into sections (one job card each); every section starts
// on a new page and numbers its own pages in the footer ("Page 2 of 3").
//
// All text is plain: nothing in it is read as markup, nothing is loaded.
// Everything prints black on white whatever the desktop's colours.
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class QPagedPaintDevice;

namespace vantorly::reports {

class TPageLayout; // the pages being laid out (uReportDocument.cpp)

enum class TTextStyle { Body, Bold, Small, Heading, Title, Large };
enum class TAlign { Left, Right };

struct TTextLine {
    QString text;
    TTextStyle style = TTextStyle::Body;
};

// A column of a table: its title, its share of the page width (the shares of
// a table add up to 1) and the side its texts keep to.
struct TColumn {
    QString title;
    double share = 0;
    TAlign align = TAlign::Left;
};

// A linear barcode in module units: the dark bars and the whole symbol's
// size, quiet zones included.
struct TBarcodeSymbol {
    std::vector<QRectF> bars;
    double width = 0, height = 0;
};

class TBlock {
public:
    virtual ~TBlock() = default;
    virtual void Lay(TPageLayout& pages) const = 0;
};

class TReportDocument {
public:
    TReportDocument();
    ~TReportDocument();
    TReportDocument(TReportDocument&&) noexcept;
    TReportDocument& operator=(TReportDocument&&) noexcept;

    // Starts a section on a new page; its pages count from 1 and their
    // footers carry `footer` at the left.
    void BeginSection(const QString& footer);

    // The blocks of the current section, laid out in the order added.
    // The top of a document: a picture (may be null) and lines at the left,
    // lines and a barcode (may be empty) at the right; kept on one page.
    void Masthead(QImage logo, std::vector<TTextLine> left, std::vector<TTextLine> right,
                  TBarcodeSymbol barcode);
    // A heading, kept on the page of what follows it.
    void Heading(const QString& text);
    // Label and value pairs in `columns` columns, row by row; a pair whose
    // value is empty is left out. Values wrap.
    void Fields(std::vector<std::pair<QString, QString>> fields, int columns = 2);
    // A labelled text of any length, wrapped; it continues on the next page.
    void Paragraph(const QString& label, const QString& text);
    // A table whose cells wrap; its header row repeats on every page it
    // reaches, and a row taller than a page continues on the next.
    void Table(std::vector<TColumn> columns, std::vector<std::vector<QString>> rows);
    // Label and amount pairs at the right, the last one bold under a rule.
    void Sums(std::vector<std::pair<QString, QString>> lines);
    // A line to sign on and a line for the date, for each caption.
    void Signatures(std::vector<QString> captions);
    void Text(const QString& text, TTextStyle style = TTextStyle::Body);
    void Space(double millimetres);

    // Why something could not be printed as asked (a logo that could not be
    // read); the document prints without it.
    void Warn(const QString& why) { warnings_.append(why); }
    const QStringList& Warnings() const { return warnings_; }

    int SectionCount() const { return int(sections_.size()); }

    // Lays the document out on the pages of `device` (its page size,
    // margins and resolution) and paints it; returns the number of pages.
    // Throws std::runtime_error when the device cannot be painted on.
    int Render(QPagedPaintDevice& device) const;

private:
    struct Section {
        QString footer;
        std::vector<std::unique_ptr<TBlock>> blocks;
    };
    Section& current();
    void add(std::unique_ptr<TBlock> block);

    std::vector<Section> sections_;
    QStringList warnings_;
};

} // namespace vantorly::reports
