/*
 * Builds a fixed-width grid of right-aligned captions and amounts, then fills it from a single
 * TotalsOf result. That result stays in shown_, so the texts and what Shown returns come from the
 * same calculation. The amount labels are empty until ShowTotals runs for the first time.
 */
#include "uTotalsPanel.h"

#include "uConfig.h"

#include <QGridLayout>
#include <QLabel>

namespace vantorly {

namespace {
QLabel* rightAligned(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}
} // namespace

TTotalsPanel::TTotalsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnl_Totals"));
    setFixedWidth(PanelWidth);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    lbl_SubTotal = rightAligned(this, "lbl_SubTotal");
    lbl_VAT_Label = rightAligned(this, "lbl_VAT_Label", QStringLiteral("VAT"));
    lbl_VAT = rightAligned(this, "lbl_VAT");
    lbl_Total = rightAligned(this, "lbl_Total");
    grid->addWidget(rightAligned(this, "lbl_SubTotal_Label", QStringLiteral("Sub-Total")), 0, 0);
    grid->addWidget(lbl_SubTotal, 0, 1);
    grid->addWidget(lbl_VAT_Label, 1, 0);
    grid->addWidget(lbl_VAT, 1, 1);
    grid->addWidget(rightAligned(this, "lbl_Total_Label", QStringLiteral("Total")), 2, 0);
    grid->addWidget(lbl_Total, 2, 1);
    // Row 3 holds no widget and takes the spare height, which keeps the three rows together at the
    // top.
    grid->setRowStretch(3, 1);
}

// The same rate goes into the calculation and the caption, so the two cannot disagree.
void TTotalsPanel::ShowTotals(const TMoneySum& subTotal, Currency ratePercent) {
    shown_ = TotalsOf(subTotal, ratePercent);
    lbl_SubTotal->setText(QString::fromStdString(AmountText(shown_.subTotal)));
    lbl_VAT->setText(QString::fromStdString(AmountText(shown_.vat)));
    lbl_Total->setText(QString::fromStdString(AmountText(shown_.total)));
    lbl_VAT_Label->setText(QString::fromStdString(VATCaption(ratePercent)));
}

Currency ConfiguredVATRate() {
    const TConfig* config = Config();
    // fromRaw takes scaled units, so 15 times Scale stands for 15 percent.
    return config ? config->VAT : Currency::fromRaw(15 * Currency::Scale);
}

} // namespace vantorly
