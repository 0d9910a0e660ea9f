// Job cards rendered to PDF as a printer would get them, read back with the
// tools a person would use: pdftotext for the texts and pages, pdftoppm and
// zbarimg for the barcode.
#include "uBarcode.h"
#include "uJobCard.h"

#include "DarkPalette.h"

#include "Display.h"
#include "TimeStamp.h"

#include <QApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantorly;
using namespace vantorly::reports;

namespace {

QString money(std::int64_t raw) { return QString::fromStdString(MoneyText(Currency::fromRaw(raw))); }

// A tool's standard output; a tool that is missing or fails fails the test.
QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString()
                      << " failed: " << p.errorString().toStdString() << " "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

struct Pdf {
    QString path;
    int pagesRendered = 0;
    QStringList pages; // the text of each page, as pdftotext -layout reads it
    QString all() const { return pages.join(u'\n'); }
};

Pdf renderPdf(const TReportDocument& doc, const QString& path, QPageSize::PageSizeId size = QPageSize::A4) {
    Pdf pdf;
    pdf.path = path;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(size));
        printer.setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
        pdf.pagesRendered = doc.Render(printer);
    }
    const QString text = QString::fromUtf8(run("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"}));
    pdf.pages = text.split(u'\f');
    if (!pdf.pages.isEmpty() && pdf.pages.back().trimmed().isEmpty()) pdf.pages.removeLast();
    return pdf;
}

// Whitespace runs as pdftotext lays them out count as one blank; a ligature
// the font shaped ("fl" as one glyph) reads as its letters.
QString squeezed(const QString& s) {
    return s.normalized(QString::NormalizationForm_KC).replace(QRegularExpression("\\s+"), " ");
}

TDateTime at(int y, int mo, int d, int h, int mi, int s) { return EncodeDateTime({y, mo, d, h, mi, s, 0}); }

TOrmJob fullJob(TID id) {
    TOrmJob j;
    j.ID = id;
    j.AccNo = "ACC-0042";
    j.FirstName = "Thandi";
    j.Surname = "Mokoena";
    j.Company = "Harbour Traders";
    j.VatNo = "4987654321";
    j.Email = "thandi@harbour.example";
    j.Address = "7 Dock Street\nWoodstock";
    j.CellNo = "082 555 0199";
    j.Technician = "Pieter van Wyk";
    j.FaultDescr = "Screen flickers after warm-up";
    j.Solution = "Replaced the backlight inverter";
    j.Notes = "Customer wants the old part back";
    j.VAT = Currency::fromRaw(145000); // 14.5 %, the rate recorded on the job
    j.JobLogged = at(2024, 3, 5, 9, 15, 0);
    j.JobStart = at(2024, 3, 6, 10, 0, 30);
    j.JobStatus = jsActive;
    return j;
}

TOrmJobItem item(TID id, TID jobID, const char* model, const char* descr, const char* serial, double qty,
                 std::int64_t priceRaw) {
    TOrmJobItem i;
    i.ID = id;
    i.JobID = jobID;
    i.ModelNo = model;
    i.Description = descr;
    i.SerialNo = serial;
    i.Quantity = qty;
    i.SalePrice = Currency::fromRaw(priceRaw);
    return i;
}

TOrmJobDoc doc(TID id, TID jobID, const char* type, const char* name) {
    TOrmJobDoc d;
    d.ID = id;
    d.JobID = jobID;
    d.DocType = type;
    d.FileName = name;
    return d;
}

TShopDetails shop() {
    return {"Fix-It & Sons",   "12 Main Road\nSea Point",
            "+27 21 555 0100", "desk@fixit.example",
            "4123456789",      ""};
}

// The two lines of the totals example: 1.5 x 10.00 and 1 x 0.01.
TJobCardData exampleCard(TID id = 42) {
    return {fullJob(id),
            {item(1, id, "INV-220", "Backlight inverter", "SN-77", 1.5, 100000),
             item(2, id, "SCR-1", "Screw M3", "", 1, 100)},
            {doc(1, id, "Photo", "front.jpg"), doc(2, id, "Quote", "quote-42.pdf")}};
}

class JobCard : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
};

TEST_F(JobCard, EveryFieldAndTheTotalsAtTheJobsOwnRate) {
    const Pdf pdf = renderPdf(BuildJobCards({exampleCard()}, shop()), file("card.pdf"));
    ASSERT_EQ(pdf.pagesRendered, 1);
    ASSERT_EQ(pdf.pages.size(), 1);
    const QString text = squeezed(pdf.all());
    const QStringList expected = {
        // the workshop
        "Fix-It & Sons", "12 Main Road", "Sea Point", "Tel: +27 21 555 0100", "Email: desk@fixit.example",
        "VAT No: 4123456789",
        // the job
        "Job Card", "Job No", "42", "Status Active", "Technician Pieter van Wyk",
        "Job Logged 2024-03-05 09:15:00", "Job Started 2024-03-06 10:00:30",
        // the client
        "Account No ACC-0042", "Name Thandi Mokoena", "Company Harbour Traders", "VAT No 4987654321",
        "Mobile 082 555 0199", "Email thandi@harbour.example", "7 Dock Street", "Woodstock",
        // texts
        "Fault Description", "Screen flickers after warm-up", "Solution", "Replaced the backlight inverter",
        "Notes", "Customer wants the old part back",
        // lines: model, description, serial, quantity, price, line total
        "Model No Description Serial No Qty Price Line Total",
        "INV-220 Backlight inverter SN-77 1.5 " + money(100000) + " " + money(150000),
        "SCR-1 Screw M3 1 " + money(100) + " " + money(100),
        // 15.01 at 14.5 %: 2.176 45 is a tie, to the even 2.1764; the total 17.1864
        "Sub-Total " + money(150100), "VAT (14.5%) " + money(21764), "Total " + money(171864),
        // documents, signatures, footer
        "Type File Name", "Photo front.jpg", "Quote quote-42.pdf", "Received by", "Collected by", "Date",
        "Job 42", "Page 1 of 1"};
    for (const QString& e : expected)
        EXPECT_TRUE(text.contains(e)) << "missing: " << e.toStdString() << "\n" << text.toStdString();
    // Dates not set are not printed, neither as 1899-12-30 nor as a label.
    for (const char* absent : {"1899-12-30", "Job Completed", "Job Invoiced", "Job Finalised"})
        EXPECT_FALSE(text.contains(absent)) << absent;
}

TEST_F(JobCard, EmptyShopDetailsPrintNoLabel) {
    TShopDetails only;
    only.Name = "Fix-It & Sons";
    TJobCardData card = exampleCard();
    card.job.Company.clear();
    card.job.VatNo.clear();
    const QString text = squeezed(renderPdf(BuildJobCards({card}, only), file("card.pdf")).all());
    EXPECT_TRUE(text.contains("Fix-It & Sons"));
    for (const char* label : {"Tel:", "Email:", "VAT No:", "Company", "VAT No"})
        EXPECT_FALSE(text.contains(label)) << label;
}

TEST_F(JobCard, MarkupPrintsLiterally) {
    TJobCardData card = exampleCard();
    card.job.FaultDescr = "<b>bold</b> &amp; <img src=\"file:///etc/hostname\"> <i>x</i>";
    card.items[0].Description = "<u>a</u>&lt;";
    const QString text = squeezed(renderPdf(BuildJobCards({card}, shop()), file("card.pdf")).all());
    EXPECT_TRUE(text.contains("<b>bold</b> &amp; <img src=\"file:///etc/hostname\"> <i>x</i>"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("INV-220 <u>a</u>&lt; SN-77")) << text.toStdString();
}

TEST_F(JobCard, CustomerCopyHasNoPrices) {
    const QString text = squeezed(
        renderPdf(BuildJobCards({exampleCard()}, shop(), TJobCardCopy::Customer), file("copy.pdf")).all());
    EXPECT_TRUE(text.contains("Customer copy"));
    EXPECT_TRUE(text.contains("INV-220 Backlight inverter SN-77 1.5")) << text.toStdString();
    for (const QString& absent :
         {QString("Price"), QString("Line Total"), QString("Sub-Total"), QString("VAT ("), QString("Total"),
          money(100000), money(150000), money(171864)})
        EXPECT_FALSE(text.contains(absent)) << absent.toStdString();
}

TEST_F(JobCard, AmountsOutsideTheRangeShowHashes) {
    TJobCardData card = exampleCard();
    card.items = {item(1, 42, "A", "huge", "", 1, std::numeric_limits<std::int64_t>::max()),
                  item(2, 42, "B", "huge", "", 1, std::numeric_limits<std::int64_t>::max())};
    const QString text = squeezed(renderPdf(BuildJobCards({card}, shop()), file("card.pdf")).all());
    EXPECT_TRUE(text.contains("Sub-Total ####")) << text.toStdString();
    EXPECT_TRUE(text.contains("VAT (14.5%) ####"));
    EXPECT_TRUE(text.contains("Total ####"));
}

// A long job on A4 and on Letter: every line printed once, the column header
// on every page, "Page N of M" right, the totals after the last line.
TEST_F(JobCard, ThreeHundredLinesSpanPagesWithTheHeaderRepeated) {
    TJobCardData card = exampleCard(7);
    card.items.clear();
    std::int64_t sum = 0;
    for (int n = 1; n <= 300; ++n) {
        const QString descr = QStringLiteral("Part %1").arg(n, 3, 10, QChar('0'));
        card.items.push_back(item(n, 7, "M", descr.toUtf8().constData(), "", 1, 10000 * n));
        sum += 10000 * n;
    }
    for (QPageSize::PageSizeId size : {QPageSize::A4, QPageSize::Letter}) {
        SCOPED_TRACE(size == QPageSize::A4 ? "A4" : "Letter");
        const Pdf pdf = renderPdf(BuildJobCards({card}, shop()), file("long.pdf"), size);
        const int pages = int(pdf.pages.size());
        ASSERT_GE(pages, 4);
        EXPECT_EQ(pdf.pagesRendered, pages);
        int partsSeen = 0;
        for (int p = 0; p < pages; ++p) {
            const QString text = squeezed(pdf.pages[p]);
            EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages))) << p;
            EXPECT_TRUE(text.contains("Job 7")) << p;
            const int parts = int(text.count(QRegularExpression("Part \\d{3}")));
            if (parts > 0) {
                EXPECT_TRUE(text.contains("Model No Description Serial No Qty Price Line Total")) << p;
            }
            partsSeen += parts;
        }
        EXPECT_EQ(partsSeen, 300);
        const QString all = squeezed(pdf.all());
        for (int n : {1, 150, 300})
            EXPECT_EQ(all.count(QStringLiteral("Part %1").arg(n, 3, 10, QChar('0'))), 1) << n;
        EXPECT_GT(all.indexOf("Sub-Total " + money(sum)), all.indexOf("Part 300"));
        EXPECT_TRUE(all.contains("Sub-Total " + money(sum)));
    }
}

// Long texts are wrapped and go on over the next pages, never cut.
TEST_F(JobCard, LongTextsContinueOnTheNextPage) {
    TJobCardData card = exampleCard();
    QString notes;
    for (int n = 1; n <= 200; ++n)
        notes +=
            QStringLiteral("Note line %1 with some words to wrap across the width of the page, ").arg(n) +
            (n % 10 == 0 ? "\n" : "");
    card.job.Notes = notes.toStdString();
    card.job.FaultDescr = std::string(3000, 'x'); // one word longer than a line
    const Pdf pdf = renderPdf(BuildJobCards({card}, shop()), file("card.pdf"));
    ASSERT_GE(pdf.pages.size(), 3);
    // The text as it runs on over the pages, without their footers.
    const QString running = squeezed(pdf.all()).remove(QRegularExpression(" ?Job 42 Page \\d of \\d"));
    for (int n = 1; n <= 200; ++n)
        EXPECT_TRUE(running.contains(QStringLiteral("Note line %1 with").arg(n))) << n;
    qsizetype xs = 0;
    for (const auto& m : QRegularExpression("x{20,}").globalMatch(pdf.all()))
        xs += m.capturedLength();
    EXPECT_EQ(xs, 3000);
}

// One document of several cards: each on a new page, numbered on its own.
TEST_F(JobCard, SeveralCardsNumberTheirOwnPages) {
    TJobCardData longCard = exampleCard(8);
    for (int n = 0; n < 120; ++n)
        longCard.items.push_back(item(100 + n, 8, "M", "filler", "", 1, 100));
    const Pdf pdf =
        renderPdf(BuildJobCards({exampleCard(5), longCard, exampleCard(9)}, shop()), file("cards.pdf"));
    const int pages = int(pdf.pages.size());
    ASSERT_GE(pages, 4);
    EXPECT_TRUE(squeezed(pdf.pages[0]).contains("Job 5 Page 1 of 1")) << pdf.pages[0].toStdString();
    const int longPages = pages - 2;
    for (int p = 0; p < longPages; ++p)
        EXPECT_TRUE(squeezed(pdf.pages[1 + p])
                        .contains(QStringLiteral("Job 8 Page %1 of %2").arg(p + 1).arg(longPages)))
            << p;
    EXPECT_TRUE(squeezed(pdf.pages[pages - 1]).contains("Job 9 Page 1 of 1"));
}

// The barcode a counter scanner reads: decoded from the rendered page.
TEST_F(JobCard, BarcodeReadsBackTheJobID) {
    for (TID id : {TID(7), TID(1234), TID(987654321012)}) {
        SCOPED_TRACE(id);
        const Pdf pdf = renderPdf(BuildJobCards({exampleCard(id)}, shop()), file("code.pdf"));
        run("pdftoppm", {"-r", "200", "-f", "1", "-l", "1", "-png", "-singlefile", pdf.path, file("page")});
        const QByteArray decoded = run("zbarimg", {"--quiet", "--raw", "-Scode128.enable", file("page.png")});
        EXPECT_EQ(decoded.trimmed().toStdString(), std::to_string(id));
    }
}

TEST_F(JobCard, Code128RefusesWhatItCannotEncode) {
    EXPECT_THROW(Code128(QByteArray()), std::invalid_argument);
    EXPECT_GT(Code128("42").width, 20);
}

// A logo that is there prints; one that is missing or not a picture is left
// out with a warning that says why, and the card prints all the same.
TEST_F(JobCard, LogoMissingOrNotAPicture) {
    QImage logo(200, 80, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(file("logo.png")));
    QFile bad(file("bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is not a picture");
    bad.close();
    struct Case {
        QString path;
        bool warned;
        QString why;
    };
    const Case cases[] = {{file("logo.png"), false, ""},
                          {file("missing.png"), true, "no such file"},
                          {file("bad.png"), true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TShopDetails s = shop();
        s.LogoPath = c.path.toStdString();
        const TReportDocument doc = BuildJobCards({exampleCard()}, s);
        ASSERT_EQ(doc.Warnings().size(), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_TRUE(doc.Warnings()[0].contains(c.path));
            EXPECT_TRUE(doc.Warnings()[0].contains(c.why));
        }
        const Pdf pdf = renderPdf(doc, file("logo.pdf"));
        EXPECT_EQ(pdf.pages.size(), 1);
        EXPECT_TRUE(pdf.all().contains("Fix-It & Sons"));
    }
}

// The card does not take the desktop's colours: a dark theme prints the same
// black on white.
TEST_F(JobCard, DarkThemePrintsTheSame) {
    auto pixels = [&](const QString& name) {
        renderPdf(BuildJobCards({exampleCard()}, shop()), file(name + ".pdf"));
        run("pdftoppm",
            {"-r", "60", "-f", "1", "-l", "1", "-png", "-singlefile", file(name + ".pdf"), file(name)});
        return QImage(file(name + ".png")).convertToFormat(QImage::Format_RGB32);
    };
    const QPalette light = QApplication::palette();
    const QImage onLight = pixels("light");
    QApplication::setPalette(vantorly::testing::DarkPalette());
    const QImage onDark = pixels("dark");
    QApplication::setPalette(light);
    ASSERT_FALSE(onLight.isNull());
    EXPECT_EQ(onLight, onDark);
    EXPECT_EQ(onLight.pixelColor(2, 2), QColor(Qt::white));
}

} // namespace

int main(int argc, char** argv) {
    // Fonts and printing need an application object; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
