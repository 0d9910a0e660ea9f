/*
 * Lays a document out on pages and then paints it on a printer or PDF device, in two passes.
 * TReportDocument collects blocks by section; Render has each block measure itself against a
 * TPageLayout, which keeps the current height, starts new pages and stores paint operations for
 * each page. Painting begins once the pages are all known, because a footer names its section's
 * page count. Positions are in device dots from the top left of the printable area. An operation
 * runs long after Lay has returned, so it must own copies of what it paints and may not refer to
 * the layout's current position.
 */
#include "uReportDocument.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace vantorly::reports {

namespace {

// Sizes in points. Body and Bold leave the switch and share the size at the end, so a bold total
// lines up with the plain amounts above it.
double pointSize(TTextStyle style) {
    switch (style) {
    case TTextStyle::Small:
        return 7.5;
    case TTextStyle::Heading:
        return 11;
    case TTextStyle::Title:
        return 14;
    case TTextStyle::Large:
        return 22;
    case TTextStyle::Body:
    case TTextStyle::Bold:
        break;
    }
    return 9.5;
}

bool isBold(TTextStyle style) { return style != TTextStyle::Body && style != TTextStyle::Small; }

// A text broken into lines for one width. Each line is drawn on its own, so
// a long text can go on on the next page.
class TWrapped {
public:
    // Measures with the metrics of the target device, so that the line breaks found here still fit
    // when painted there.
    TWrapped(const QString& text, const QFont& font, double width, const QPaintDevice* device) {
        QString plain = text;
        // The pair goes first, or a Windows line end would count as two breaks: "a\r\nb\rc" must
        // give three paragraphs, not four.
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        QTextOption option;
        // Breaks between words where it can, and inside a word that is wider than the column, such
        // as a long serial number.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (const QString& paragraph : plain.split(u'\n')) {
            auto layout = std::make_shared<QTextLayout>(paragraph, font, device);
            layout->setTextOption(option);
            layout->setCacheEnabled(true);
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(width);
                // Each line sits at its layout's origin, so Draw can put it anywhere without
                // regard to the lines before it.
                line.setPosition(QPointF(0, 0));
                lines_.push_back({layout, line.lineNumber()});
            }
            layout->endLayout();
        }
    }

    int Count() const { return int(lines_.size()); }
    double Height(int i) const { return line(i).height(); }
    double NaturalWidth(int i) const { return line(i).naturalTextWidth(); }
    void Draw(QPainter& p, int i, QPointF at) const { line(i).draw(&p, at); }
    double TotalHeight() const {
        double h = 0;
        for (int i = 0; i < Count(); ++i)
            h += Height(i);
        return h;
    }

private:
    // The line is looked up anew in its layout, as a QTextLine is just a handle into it.
    QTextLine line(int i) const {
        return lines_[std::size_t(i)].layout->lineAt(lines_[std::size_t(i)].number);
    }

    struct Line {
        // Shared by the lines of one paragraph, and kept alive as long as one of them is held.
        std::shared_ptr<QTextLayout> layout;
        int number;
    };
    std::vector<Line> lines_;
};

using TextPtr = std::shared_ptr<const TWrapped>;

} // namespace

// The pages of one rendering: what to paint on each, by section.
class TPageLayout {
public:
    using Op = std::function<void(QPainter&)>;
    struct Page {
        int section = 0;
        std::vector<Op> ops;
    };

    // Takes its measures from the device before painting starts; 25.4 mm make an inch, so at 1200
    // dots per inch a millimetre is about 47.2 dots.
    explicit TPageLayout(QPagedPaintDevice& device) : device_(device) {
        dotsPerMm_ = device.logicalDpiY() / 25.4;
        base_ = QGuiApplication::font();
        width_ = device.width();
        const double footerHeight = QFontMetricsF(Font(TTextStyle::Small), &device).height();
        // The footer stands on the last line of the page, and the content ends 3 mm above it,
        // which leaves room for the footer's rule.
        footerTop_ = device.height() - footerHeight;
        bottom_ = footerTop_ - Mm(3);
    }

    double Mm(double mm) const { return mm * dotsPerMm_; }
    double Width() const { return width_; }
    double Bottom() const { return bottom_; }
    double FooterTop() const { return footerTop_; }
    double Y() const { return y_; }
    double Remaining() const { return bottom_ - y_; }
    // A page holding nothing but its repeated header counts as empty. Without that, a tall row
    // would keep asking for new pages and leave a trail of headers. Half a dot allows for
    // rounding.
    bool AtPageTop() const { return y_ <= pageStart_ + 0.5; }
    // The height a new page offers below what repeats on it.
    double FreshPageRoom() const { return bottom_ - repeatHeight_; }
    QPen Rule(double mm = 0.2) const { return QPen(Qt::black, Mm(mm)); }

    // Starts from the application's font, but resets its bold, italic and underline so that they
    // don't show up in print.
    QFont Font(TTextStyle style) const {
        QFont f = base_;
        f.setPointSizeF(pointSize(style));
        f.setBold(isBold(style));
        f.setItalic(false);
        f.setUnderline(false);
        return f;
    }
    // The width is held at 1 dot or more, since narrow columns can work out at zero or below once
    // their gaps are taken off.
    TextPtr Wrap(const QString& text, TTextStyle style, double width) const {
        return std::make_shared<const TWrapped>(text, Font(style), std::max(width, 1.0), &device_);
    }
    double LineHeight(TTextStyle style) const { return QFontMetricsF(Font(style), &device_).height(); }

    // Room for `height` at the current place; a page that already holds
    // something is ended first when it does not fit. Returns the top.
    double Place(double height) {
        // At the top of a page the height is granted even if it is too much, because another page
        // would offer no more room.
        if (y_ + height > bottom_ && !AtPageTop()) NewPage();
        const double top = y_;
        y_ += height;
        return top;
    }
    void Skip(double height) {
        // A gap is dropped at the top of a page and cut off at the bottom, so spacing never starts
        // a page by itself.
        if (!AtPageTop()) y_ = std::min(y_ + height, bottom_);
    }
    // Makes sure `height` fits below, on a new page if need be.
    void Keep(double height) {
        if (y_ + height > bottom_ && !AtPageTop()) NewPage();
    }
    // Goes to the newest page, so a block calls Place first and draws before anything else can
    // start another page.
    void Draw(Op op) { pages_.back().ops.push_back(std::move(op)); }

    void NewPage() {
        pages_.push_back({section_, {}});
        // Both are reset before the repeat runs: its own call to Place then finds the page empty
        // and can't start yet another page from in here.
        y_ = pageStart_ = 0;
        if (repeat_) {
            repeat_(*this);
            // Content begins below what was repeated, and AtPageTop measures from here.
            pageStart_ = y_;
        }
    }
    void StartSection(int section) {
        // Cleared before NewPage, so that a header from the previous section can't appear on this
        // one's first page.
        repeat_ = nullptr;
        repeatHeight_ = 0;
        section_ = section;
        NewPage();
    }
    // What every page of this section lays first from now on (a table's
    // header row), and its height; nothing ends it.
    void RepeatOnNewPages(std::function<void(TPageLayout&)> repeat, double height) {
        repeat_ = std::move(repeat);
        repeatHeight_ = repeat_ ? height : 0;
    }

    const std::vector<Page>& Pages() const { return pages_; }

private:
    QPagedPaintDevice& device_;
    QFont base_;
    double dotsPerMm_ = 1, width_ = 0, bottom_ = 0, footerTop_ = 0;
    // y_ is where the next block goes, pageStart_ where content began on this page, and
    // repeatHeight_ what a fresh page loses to the repeated header.
    double y_ = 0, pageStart_ = 0, repeatHeight_ = 0;
    int section_ = 0;
    std::function<void(TPageLayout&)> repeat_;
    std::vector<Page> pages_;
};

namespace {

// A cell of a row: its wrapped text and where it goes.
struct Cell {
    TextPtr text;
    double x = 0, width = 0;
    TAlign align = TAlign::Left;
};

// Right alignment is worked out for each line from its own width: in a cell at 100 that is 50
// wide, a line of 30 starts at 120.
void drawLine(QPainter& p, const Cell& c, int line, double y) {
    double x = c.x;
    if (c.align == TAlign::Right) x += c.width - c.text->NaturalWidth(line);
    c.text->Draw(p, line, QPointF(x, y));
}

// Lays a row of cells side by side: whole when it fits on a page, else
// line by line over as many pages as it takes, so nothing is cut.
void layRow(TPageLayout& L, std::vector<Cell> cells, double padding) {
    int lines = 0;
    for (const Cell& c : cells)
        lines = std::max(lines, c.text->Count());
    // Line i has one height across the row, that of the tallest line i in its cells, so the cells
    // stay level and can be split at the same place.
    std::vector<double> heights(std::size_t(lines), 0.0);
    for (const Cell& c : cells)
        for (int i = 0; i < c.text->Count(); ++i)
            heights[std::size_t(i)] = std::max(heights[std::size_t(i)], c.text->Height(i));
    double total = padding;
    for (double h : heights)
        total += h;
    // Shared by the operations of a split row, and copied cheaply when a std::function is copied.
    auto cellsPtr = std::make_shared<const std::vector<Cell>>(std::move(cells));
    auto drawLines = [&](int from, int to, double top) {
        L.Draw([cellsPtr, heights, from, to, top](QPainter& p) {
            double y = top;
            for (int i = from; i < to; ++i) {
                for (const Cell& c : *cellsPtr)
                    if (i < c.text->Count()) drawLine(p, c, i, y);
                y += heights[std::size_t(i)];
            }
        });
    };
    // Splitting is kept for rows taller than a fresh page. With 200 left and 1000 on a new page, a
    // row of 300 moves over whole, while one of 1200 starts here and goes on.
    if (total <= L.Remaining() || total <= L.FreshPageRoom()) {
        const double top = L.Place(total);
        drawLines(0, lines, top);
        return;
    }
    int from = 0;
    while (from < lines) {
        // When not even the next line fits here, the row starts on a new page.
        if (L.Remaining() < heights[std::size_t(from)] && !L.AtPageTop()) L.NewPage();
        double room = L.Remaining(), used = 0;
        int to = from;
        // Takes lines while they fit: with room for 100 and three lines of 40, two go here and one
        // on the next page. The first is taken even if it is too tall, or the outer loop would
        // never end.
        while (to < lines && (used + heights[std::size_t(to)] <= room || to == from))
            used += heights[std::size_t(to++)];
        const double top = L.Place(used);
        drawLines(from, to, top);
        from = to;
        if (from < lines) L.NewPage();
    }
    // As a skip, the padding shrinks at the foot of the page instead of forcing a new one.
    L.Skip(padding);
}

// The head of a report: logo on the left, the shop's lines beside it, the title lines and barcode
// flush right, and a rule below. It is placed as one piece and not split.
class TMastheadBlock : public TBlock {
public:
    TMastheadBlock(QImage logo, std::vector<TTextLine> left, std::vector<TTextLine> right,
                   TBarcodeSymbol code)
        : logo_(std::move(logo)), left_(std::move(left)), right_(std::move(right)), code_(std::move(code)) {}

    void Lay(TPageLayout& L) const override {
        const double W = L.Width(), gap = L.Mm(4);
        double logoW = 0, logoH = 0;
        if (!logo_.isNull()) {
            // The smaller factor fits the logo into 40 by 22 mm and keeps its proportions: 800 by
            // 200 pixels become 40 by 10 mm.
            const double s = std::min(L.Mm(40) / logo_.width(), L.Mm(22) / logo_.height());
            logoW = logo_.width() * s;
            logoH = logo_.height() * s;
        }
        const double rightW = W * 0.38;
        // Without a logo the left lines move to the margin and gain its width.
        const double leftX = logoW > 0 ? logoW + gap : 0;
        const double leftW = W - rightW - gap - leftX;

        std::vector<TextPtr> left, right;
        double leftH = 0, rightH = 0;
        for (const TTextLine& t : left_) {
            left.push_back(L.Wrap(t.text, t.style, leftW));
            leftH += left.back()->TotalHeight();
        }
        for (const TTextLine& t : right_) {
            right.push_back(L.Wrap(t.text, t.style, rightW));
            rightH += right.back()->TotalHeight();
        }
        // The width of one barcode module, made smaller when the code would be wider than the
        // right column: 200 modules need 76 mm, so in a column of 70 mm each gets 0.35 mm.
        double module = L.Mm(0.38);
        const double codeH = L.Mm(12);
        if (code_.width > 0 && code_.width * module > rightW) module = rightW / code_.width;
        const double codeW = code_.width * module;
        if (code_.width > 0) rightH += L.Mm(2) + codeH;

        const double height = std::max({logoH, leftH, rightH});
        // Of the 4 mm added, 2 lie above the rule and 2 below it.
        const double top = L.Place(height + L.Mm(4));
        const QPen rule = L.Rule(0.3);
        const double codeGap = L.Mm(2);
        // Captures by value; the image and the symbol are copied by name, since naming the members
        // would capture the block itself.
        L.Draw([=, logo = logo_, code = code_](QPainter& p) {
            if (!logo.isNull()) p.drawImage(QRectF(0, top, logoW, logoH), logo);
            double y = top;
            for (const TextPtr& t : left)
                for (int i = 0; i < t->Count(); ++i) {
                    t->Draw(p, i, QPointF(leftX, y));
                    y += t->Height(i);
                }
            y = top;
            for (const TextPtr& t : right)
                for (int i = 0; i < t->Count(); ++i) {
                    t->Draw(p, i, QPointF(W - t->NaturalWidth(i), y));
                    y += t->Height(i);
                }
            if (code.width > 0) {
                // Bars come in the symbol's own units, so across they are scaled by the module and
                // down by the code's height over the symbol's.
                const double x0 = W - codeW, y0 = y + codeGap, ys = codeH / code.height;
                for (const QRectF& b : code.bars)
                    p.fillRect(
                        QRectF(x0 + b.x() * module, y0 + b.y() * ys, b.width() * module, b.height() * ys),
                        Qt::black);
            }
            p.setPen(rule);
            p.drawLine(QPointF(0, top + height + codeGap), QPointF(W, top + height + codeGap));
            p.setPen(QPen(Qt::black));
        });
    }

private:
    QImage logo_;
    std::vector<TTextLine> left_, right_;
    TBarcodeSymbol code_;
};

class THeadingBlock : public TBlock {
public:
    explicit THeadingBlock(QString text) : text_(std::move(text)) {}
    void Lay(TPageLayout& L) const override {
        // The gap comes before the check for room, because it uses some of the room itself.
        L.Skip(L.Mm(3));
        TextPtr t = L.Wrap(text_, TTextStyle::Heading, L.Width());
        const double h = t->TotalHeight() + L.Mm(1);
        // A heading never ends a page: it goes with the first lines below it.
        L.Keep(h + 3 * L.LineHeight(TTextStyle::Body));
        layRow(L, {{t, 0, L.Width(), TAlign::Left}}, L.Mm(1));
    }

private:
    QString text_;
};

class TFieldsBlock : public TBlock {
public:
    // At least one column, as Lay divides by the number and steps by it.
    TFieldsBlock(std::vector<std::pair<QString, QString>> fields, int columns)
        : fields_(std::move(fields)), columns_(std::max(columns, 1)) {
        // Blank values go before the rows are formed, so no holes are left: seven fields with two
        // blank ones make three rows of two columns, the last half filled.
        std::erase_if(fields_, [](const auto& f) { return f.second.trimmed().isEmpty(); });
    }
    void Lay(TPageLayout& L) const override {
        const double colW = L.Width() / columns_, gap = L.Mm(3);
        // Labels take 32 mm or 40% of the column, whichever is less: 32 mm in a column of 95, 24
        // mm in one of 60.
        const double labelW = std::min(L.Mm(32), colW * 0.4);
        for (std::size_t i = 0; i < fields_.size(); i += std::size_t(columns_)) {
            std::vector<Cell> row;
            for (std::size_t c = 0; c < std::size_t(columns_) && i + c < fields_.size(); ++c) {
                const double x = double(c) * colW;
                // Wrapped 1 mm narrower than its cell, which keeps a long label clear of the value
                // beside it.
                row.push_back({L.Wrap(fields_[i + c].first, TTextStyle::Bold, labelW - L.Mm(1)), x, labelW});
                row.push_back({L.Wrap(fields_[i + c].second, TTextStyle::Body, colW - labelW - gap),
                               x + labelW, colW - labelW - gap});
            }
            // Each row goes through layRow, so a long address makes its row taller, and may run
            // over the page, without touching the fields below.
            layRow(L, std::move(row), L.Mm(0.8));
        }
    }

private:
    std::vector<std::pair<QString, QString>> fields_;
    int columns_;
};

class TParagraphBlock : public TBlock {
public:
    TParagraphBlock(QString label, QString text) : label_(std::move(label)), text_(std::move(text)) {}
    void Lay(TPageLayout& L) const override {
        L.Skip(L.Mm(2));
        TextPtr label = L.Wrap(label_, TTextStyle::Bold, L.Width());
        TextPtr text = L.Wrap(text_, TTextStyle::Body, L.Width());
        // The label stays with the first lines of its text.
        L.Keep(label->TotalHeight() + 2 * L.LineHeight(TTextStyle::Body));
        // Label and text are separate rows, so a text longer than a page can be split while its
        // label is laid once.
        layRow(L, {{label, 0, L.Width()}}, L.Mm(0.5));
        layRow(L, {{text, 0, L.Width()}}, L.Mm(0.5));
    }

private:
    QString label_, text_;
};

// A table with a header row that returns on each page it runs on to. Columns are given as shares
// of the page width.
class TTableBlock : public TBlock {
public:
    TTableBlock(std::vector<TColumn> columns, std::vector<std::vector<QString>> rows)
        : columns_(std::move(columns)), rows_(std::move(rows)) {}

    void Lay(TPageLayout& L) const override {
        const double W = L.Width(), pad = L.Mm(1.5);
        std::vector<double> xs, widths;
        double x = 0;
        for (const TColumn& c : columns_) {
            xs.push_back(x);
            // The padding is taken off the text width but not off the step to the next column,
            // which keeps neighbours apart: on 180 mm, shares of 0.3 and 0.7 start at 0 and 54 mm
            // and hold 52.5 and 124.5 mm of text.
            widths.push_back(std::max(c.share * W - pad, 1.0));
            x += c.share * W;
        }
        std::vector<Cell> header;
        for (std::size_t i = 0; i < columns_.size(); ++i)
            header.push_back({L.Wrap(columns_[i].title, TTextStyle::Bold, widths[i]), xs[i], widths[i],
                              columns_[i].align});
        double headerH = 0;
        for (const Cell& c : header)
            headerH = std::max(headerH, c.text->TotalHeight());
        // Leaves space between the titles and the rule that closes the header.
        headerH += L.Mm(1.5);
        // Holds copies of the cells and measures because the layout keeps it and calls it whenever
        // a row starts a new page. The layout is passed in, so each call draws on the page then
        // current.
        auto layHeader = [header, headerH, W](TPageLayout& pages) {
            const double top = pages.Place(headerH);
            const QPen rule = pages.Rule();
            pages.Draw([header, top, headerH, W, rule](QPainter& p) {
                for (const Cell& c : header) {
                    double y = top;
                    for (int i = 0; i < c.text->Count(); y += c.text->Height(i), ++i)
                        drawLine(p, c, i, y);
                }
                p.setPen(rule);
                // Drawn one pen width above the end of the header, so the first row's text doesn't
                // touch it.
                p.drawLine(QPointF(0, top + headerH - rule.widthF()),
                           QPointF(W, top + headerH - rule.widthF()));
                p.setPen(QPen(Qt::black));
            });
        };
        // The header goes with the first row.
        L.Keep(headerH + 2 * L.LineHeight(TTextStyle::Body));
        layHeader(L);
        // Registered only after the first header is laid: earlier, a page started by Keep would
        // carry the header already and get a second one.
        L.RepeatOnNewPages(layHeader, headerH);
        for (const std::vector<QString>& row : rows_) {
            std::vector<Cell> cells;
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                // A short row is filled up with empty cells, and cells beyond the last column are
                // ignored.
                const QString text = i < row.size() ? row[i] : QString();
                cells.push_back(
                    {L.Wrap(text, TTextStyle::Body, widths[i]), xs[i], widths[i], columns_[i].align});
            }
            layRow(L, std::move(cells), L.Mm(1));
        }
        // Ends the repetition; otherwise later blocks would get this table's header on their new
        // pages and lose its height.
        L.RepeatOnNewPages(nullptr, 0);
    }

private:
    std::vector<TColumn> columns_;
    std::vector<std::vector<QString>> rows_;
};

// A column of captions and amounts at the right of the page, the last line being the total. It is
// placed in one piece, so the total stays with the amounts it adds up.
class TSumsBlock : public TBlock {
public:
    explicit TSumsBlock(std::vector<std::pair<QString, QString>> lines) : lines_(std::move(lines)) {}
    void Lay(TPageLayout& L) const override {
        // The block starts at 55% of the width; captions take 22% and the amounts the remaining
        // 23%.
        const double W = L.Width(), x0 = W * 0.55, labelW = W * 0.22, amountW = W - x0 - labelW;
        std::vector<Cell> rows;
        std::vector<double> heights;
        double total = L.Mm(2);
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const TTextStyle style = i + 1 == lines_.size() ? TTextStyle::Bold : TTextStyle::Body;
            // Two cells are pushed for each line, so line i is found at 2 * i and 2 * i + 1 when
            // painting.
            rows.push_back({L.Wrap(lines_[i].first, style, labelW), x0, labelW});
            rows.push_back({L.Wrap(lines_[i].second, style, amountW), x0 + labelW, amountW, TAlign::Right});
            heights.push_back(
                std::max(rows[rows.size() - 2].text->TotalHeight(), rows.back().text->TotalHeight()) +
                L.Mm(0.8));
            total += heights.back();
        }
        // total already includes these 2 mm, so the gap above the sums lies within the space
        // placed.
        const double top = L.Place(total) + L.Mm(2);
        const QPen rule = L.Rule();
        L.Draw([rows, heights, top, x0, W, rule](QPainter& p) {
            double y = top;
            for (std::size_t i = 0; i < heights.size(); ++i) {
                // The rule separates the total from the lines above it, so a single line gets
                // none.
                if (i + 1 == heights.size() && i > 0) {
                    p.setPen(rule);
                    p.drawLine(QPointF(x0, y), QPointF(W, y));
                    p.setPen(QPen(Qt::black));
                }
                for (const Cell* c : {&rows[2 * i], &rows[2 * i + 1]}) {
                    double dy = y;
                    for (int k = 0; k < c->text->Count(); dy += c->text->Height(k), ++k)
                        drawLine(p, *c, k, dy);
                }
                y += heights[i];
            }
        });
    }

private:
    std::vector<std::pair<QString, QString>> lines_;
};

// One row per caption, each with a line to sign on and one for the date. The rows are kept on the
// same page.
class TSignaturesBlock : public TBlock {
public:
    explicit TSignaturesBlock(std::vector<QString> captions) : captions_(std::move(captions)) {}
    void Lay(TPageLayout& L) const override {
        const double W = L.Width(), rowH = L.Mm(14);
        std::vector<TextPtr> captions;
        for (const QString& c : captions_)
            captions.push_back(L.Wrap(c, TTextStyle::Body, L.Mm(30)));
        TextPtr date = L.Wrap(QStringLiteral("Date"), TTextStyle::Body, L.Mm(15));
        const double top = L.Place(rowH * double(captions.size()) + L.Mm(2));
        const QPen rule = L.Rule();
        // Taken as plain numbers, since the layout may not be used from within the operation.
        const double lineH = L.LineHeight(TTextStyle::Body), mm = L.Mm(1);
        L.Draw([=](QPainter& p) {
            double base = top;
            for (const TextPtr& c : captions) {
                base += rowH;
                // Text ends at the height of the line, one body line above it; of a wrapped
                // caption just the first line is painted.
                const double textTop = base - lineH;
                if (c->Count() > 0) c->Draw(p, 0, QPointF(0, textTop));
                date->Draw(p, 0, QPointF(W * 0.64, textTop));
                p.setPen(rule);
                // On a page 180 mm wide the signature line runs from 32 to 108 mm, "Date" stands
                // at 115.2 mm and its line runs from 127.2 mm to the edge.
                p.drawLine(QPointF(32 * mm, base), QPointF(W * 0.6, base));
                p.drawLine(QPointF(W * 0.64 + 12 * mm, base), QPointF(W, base));
                p.setPen(QPen(Qt::black));
            }
        });
    }

private:
    std::vector<QString> captions_;
};

class TTextBlock : public TBlock {
public:
    TTextBlock(QString text, TTextStyle style) : text_(std::move(text)), style_(style) {}
    void Lay(TPageLayout& L) const override {
        layRow(L, {{L.Wrap(text_, style_, L.Width()), 0, L.Width()}}, L.Mm(0.5));
    }

private:
    QString text_;
    TTextStyle style_;
};

class TSpaceBlock : public TBlock {
public:
    explicit TSpaceBlock(double mm) : mm_(mm) {}
    // Uses Skip, so the space disappears at the top of a page.
    void Lay(TPageLayout& L) const override { L.Skip(L.Mm(mm_)); }

private:
    double mm_;
};

} // namespace

TReportDocument::TReportDocument() = default;
TReportDocument::~TReportDocument() = default;
TReportDocument::TReportDocument(TReportDocument&&) noexcept = default;
TReportDocument& TReportDocument::operator=(TReportDocument&&) noexcept = default;

void TReportDocument::BeginSection(const QString& footer) { sections_.push_back({footer, {}}); }

// Blocks added before the first BeginSection go into a section with an empty footer, so back() has
// something to return.
TReportDocument::Section& TReportDocument::current() {
    if (sections_.empty()) BeginSection(QString());
    return sections_.back();
}

void TReportDocument::add(std::unique_ptr<TBlock> block) { current().blocks.push_back(std::move(block)); }

void TReportDocument::Masthead(QImage logo, std::vector<TTextLine> left, std::vector<TTextLine> right,
                               TBarcodeSymbol barcode) {
    add(std::make_unique<TMastheadBlock>(std::move(logo), std::move(left), std::move(right),
                                         std::move(barcode)));
}
void TReportDocument::Heading(const QString& text) { add(std::make_unique<THeadingBlock>(text)); }
void TReportDocument::Fields(std::vector<std::pair<QString, QString>> fields, int columns) {
    add(std::make_unique<TFieldsBlock>(std::move(fields), columns));
}
void TReportDocument::Paragraph(const QString& label, const QString& text) {
    add(std::make_unique<TParagraphBlock>(label, text));
}
void TReportDocument::Table(std::vector<TColumn> columns, std::vector<std::vector<QString>> rows) {
    add(std::make_unique<TTableBlock>(std::move(columns), std::move(rows)));
}
void TReportDocument::Sums(std::vector<std::pair<QString, QString>> lines) {
    add(std::make_unique<TSumsBlock>(std::move(lines)));
}
void TReportDocument::Signatures(std::vector<QString> captions) {
    add(std::make_unique<TSignaturesBlock>(std::move(captions)));
}
void TReportDocument::Text(const QString& text, TTextStyle style) {
    add(std::make_unique<TTextBlock>(text, style));
}
void TReportDocument::Space(double millimetres) { add(std::make_unique<TSpaceBlock>(millimetres)); }

// Returns the number of pages painted. A document without sections returns 0 and leaves the device
// untouched. The blocks are not changed, so a document can be rendered again, on a device of
// another size too.
int TReportDocument::Render(QPagedPaintDevice& device) const {
    if (sections_.empty()) return 0;
    TPageLayout L(device);
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        // Opens a page even for a section without blocks, so each section has one or more.
        L.StartSection(int(s));
        for (const auto& block : sections_[s].blocks)
            block->Lay(L);
    }
    const auto& pages = L.Pages();
    // These totals are the reason for laying out everything first: the first footer already needs
    // its section's last page.
    std::vector<int> pagesOf(sections_.size(), 0);
    for (const auto& page : pages)
        ++pagesOf[std::size_t(page.section)];

    QPainter p;
    // Thrown before anything is painted, for instance when the file can't be opened for writing.
    if (!p.begin(&device))
        throw std::runtime_error("The document could not be started on the printer or file");
    const QFont footerFont = L.Font(TTextStyle::Small);
    const QPen rule = L.Rule();
    int pageInSection = 0, lastSection = -1;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The painter starts on the first page, so a new one is asked for only between pages;
        // doing it for the first too would leave a blank sheet.
        if (i > 0) device.newPage();
        const auto& page = pages[i];
        // Numbering restarts with each section: two cards of two pages and one page read 1 of 2, 2
        // of 2, 1 of 1.
        pageInSection = page.section == lastSection ? pageInSection + 1 : 1;
        lastSection = page.section;
        // Reset for each page, so that operations start with a black pen and no fill whatever was
        // painted before.
        p.setPen(QPen(Qt::black));
        p.setBrush(Qt::NoBrush);
        for (const auto& op : page.ops)
            op(p);
        // The footer: the section's name and its own page count.
        p.setPen(rule);
        p.drawLine(QPointF(0, L.FooterTop() - L.Mm(1)), QPointF(L.Width(), L.FooterTop() - L.Mm(1)));
        p.setPen(QPen(Qt::black));
        p.setFont(footerFont);
        const QRectF band(0, L.FooterTop(), L.Width(), device.height() - L.FooterTop());
        p.drawText(band, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   sections_[std::size_t(page.section)].footer);
        p.drawText(
            band, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
            QStringLiteral("Page %1 of %2").arg(pageInSection).arg(pagesOf[std::size_t(page.section)]));
    }
    p.end();
    return int(pages.size());
}

} // namespace vantorly::reports
