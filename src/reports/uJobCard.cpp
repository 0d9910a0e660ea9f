/*
 * Turns job records into a report document with one section per job, to be painted later by its
 * Render. BuildJobCards loads the logo once and addCard appends each job's blocks in printing
 * order, from the masthead with its barcode down to the signature lines. The kind of copy decides
 * one flag, prices, which the title, the item columns, the item rows and the sums must all follow.
 */
#include "uJobCard.h"

#include "uBarcode.h"

#ifndef Q_MOC_RUN
#include "Display.h"
#include "TimeStamp.h"
#include "Totals.h"
#endif

#include <stdexcept>
#include <utility>

namespace vantorly::reports {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A workflow date as the job list shows it; nothing for a date not set.
QString dateText(TDateTime d) { return d.value == 0 ? QString() : q(StampText(d)); }

// The outer trim removes the joining space when one part is missing: an empty first name and
// "Smith" give "Smith", and two empty names give an empty text, which the fields block then drops.
QString fullName(const TOrmJob& job) {
    return (q(job.FirstName).trimmed() + u' ' + q(job.Surname).trimmed()).trimmed();
}

// Appends one card to the document. BeginSection has to come first, since blocks join the latest
// section and would otherwise land on the previous job's card.
void addCard(TReportDocument& doc, const TJobCardData& card, const TShopDetails& shop, const QImage& logo,
             TJobCardCopy copy) {
    const TOrmJob& job = card.job;
    const bool prices = copy == TJobCardCopy::Workshop;
    const QString number = QString::number(job.ID);
    doc.BeginSection(QStringLiteral("Job %1").arg(number));

    // A number that cannot be encoded costs the card its barcode, not the whole document: the
    // exception becomes a warning and the symbol stays as constructed.
    TBarcodeSymbol code;
    try {
        code = Code128(number.toLatin1());
    } catch (const std::exception& e) {
        doc.Warn(QStringLiteral("Job %1: %2").arg(number, QString::fromUtf8(e.what())));
    }
    std::vector<TTextLine> right{
        {prices ? QStringLiteral("Job Card") : QStringLiteral("Job Card - Customer copy"),
         TTextStyle::Heading},
        {QStringLiteral("Job No"), TTextStyle::Small},
        {number, TTextStyle::Large},
    };
    doc.Masthead(logo, ShopLines(shop), std::move(right), std::move(code));

    // The fields block leaves out entries with a blank value, so a date not yet set takes no room
    // and the later ones move up.
    doc.Fields({
        {QStringLiteral("Status"), q(job.StatusText())},
        {QStringLiteral("Technician"), q(job.Technician)},
        {QStringLiteral("Job Logged"), dateText(job.JobLogged)},
        {QStringLiteral("Job Started"), dateText(job.JobStart)},
        {QStringLiteral("Job Completed"), dateText(job.JobDone)},
        {QStringLiteral("Job Invoiced"), dateText(job.JobInvoiced)},
        {QStringLiteral("Job Finalised"), dateText(job.JobFinalised)},
    });

    doc.Heading(QStringLiteral("Client"));
    doc.Fields({
        {QStringLiteral("Account No"), q(job.AccNo)},
        {QStringLiteral("Name"), fullName(job)},
        {QStringLiteral("Company"), q(job.Company)},
        {QStringLiteral("VAT No"), q(job.VatNo)},
        {QStringLiteral("Mobile"), q(job.CellNo)},
        {QStringLiteral("Email"), q(job.Email)},
        {QStringLiteral("Address"), q(job.Address)},
    });

    // Blankness is judged on the trimmed text, but the paragraph gets the text as stored, with its
    // own line breaks and indents.
    for (const auto& [label, text] : {std::pair{"Fault Description", &job.FaultDescr},
                                      std::pair{"Solution", &job.Solution}, std::pair{"Notes", &job.Notes}})
        if (!q(*text).trimmed().isEmpty()) doc.Paragraph(QString::fromLatin1(label), q(*text));

    doc.Heading(QStringLiteral("Items"));
    if (card.items.empty()) {
        doc.Text(QStringLiteral("No items"));
    } else {
        std::vector<TColumn> columns;
        // The shares of either set add up to 1, the full page width; a changed share has to be
        // balanced by another. The first four columns are the same in both sets, in the same
        // order.
        if (prices)
            columns = {{QStringLiteral("Model No"), 0.14},
                       {QStringLiteral("Description"), 0.33},
                       {QStringLiteral("Serial No"), 0.14},
                       {QStringLiteral("Qty"), 0.08, TAlign::Right},
                       {QStringLiteral("Price"), 0.155, TAlign::Right},
                       {QStringLiteral("Line Total"), 0.155, TAlign::Right}};
        else
            columns = {{QStringLiteral("Model No"), 0.18},
                       {QStringLiteral("Description"), 0.52},
                       {QStringLiteral("Serial No"), 0.2},
                       {QStringLiteral("Qty"), 0.1, TAlign::Right}};
        std::vector<std::vector<QString>> rows;
        rows.reserve(card.items.size());
        TMoneySum subTotal;
        for (const TOrmJobItem& item : card.items) {
            // Cells are matched to columns by position, so these four fit both copies and the two
            // price cells may be added only under the same flag as their columns.
            std::vector<QString> row{q(item.ModelNo), q(item.Description), q(item.SerialNo),
                                     q(GeneralNumberText(item.Quantity))};
            if (prices) {
                row.push_back(q(item.SalePriceText()));
                row.push_back(q(item.LineTotalText()));
            }
            rows.push_back(std::move(row));
            // Adds the line's amount itself, not its printed text. The sum is built for a customer
            // copy too, but not shown there.
            subTotal.Add(item.LineTotal());
        }
        doc.Table(std::move(columns), std::move(rows));
        if (prices) {
            // The caption and the amounts take the same rate from the job, so the printed
            // percentage agrees with the sum beside it.
            const TMoneyTotals totals = TotalsOf(subTotal, job.VAT);
            doc.Sums({{QStringLiteral("Sub-Total"), q(AmountText(totals.subTotal))},
                      {q(VATCaption(job.VAT)), q(AmountText(totals.vat))},
                      {QStringLiteral("Total"), q(AmountText(totals.total))}});
        }
    }

    // A job without documents gets no heading either, unlike the items, where "No items" is
    // printed.
    if (!card.docs.empty()) {
        doc.Heading(QStringLiteral("Documents"));
        std::vector<std::vector<QString>> rows;
        for (const TOrmJobDoc& d : card.docs)
            rows.push_back({q(d.DocType), q(d.FileName)});
        doc.Table({{QStringLiteral("Type"), 0.3}, {QStringLiteral("File Name"), 0.7}}, std::move(rows));
    }

    doc.Space(8);
    doc.Signatures({QStringLiteral("Received by"), QStringLiteral("Collected by")});
}

} // namespace

// Cards keep the order of the list, and each gets its own section even if a job occurs twice.
TReportDocument BuildJobCards(const std::vector<TJobCardData>& cards, const TShopDetails& shop,
                              TJobCardCopy copy) {
    TReportDocument doc;
    // Loaded once before the loop, so that many cards don't load the same logo again.
    const QImage logo = LoadLogo(shop, doc);
    for (const TJobCardData& card : cards)
        addCard(doc, card, shop, logo, copy);
    return doc;
}

} // namespace vantorly::reports
