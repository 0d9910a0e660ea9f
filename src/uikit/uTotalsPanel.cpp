/*
 * Computes sub-total, VAT and total in integer arithmetic on raw Currency values and shows them.
 * Totals narrows the 128-bit sum, passes it to VATOf and adds the two; each step is checked by
 * inRange, and an empty result leaves the later amounts empty too. ShowTotals keeps the result and
 * writes it to the labels, where an empty amount appears as the out-of-range text.
 */
#include "uTotalsPanel.h"

#include "uConfig.h"

#include "Display.h"

#include <QGridLayout>
#include <QLabel>

#include <limits>

namespace vantorly {

namespace {
constexpr __int128 MinRaw = std::numeric_limits<std::int64_t>::min();
constexpr __int128 MaxRaw = std::numeric_limits<std::int64_t>::max();

std::optional<Currency> inRange(__int128 raw) {
    if (raw < MinRaw || raw > MaxRaw) return std::nullopt;
    return Currency::fromRaw(std::int64_t(raw));
}

QLabel* rightAligned(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}
} // namespace

std::optional<Currency> TMoneySum::Value() const { return inRange(raw_); }

std::optional<Currency> TTotalsPanel::VATOf(Currency subTotal, Currency ratePercent) {
    // Two 64-bit values: their product fits in 128 bits.
    const __int128 product = __int128(ratePercent.raw()) * subTotal.raw() / Currency::Scale;
    // Rounds half to even: a product of 250 gives q 2 and rem 50 and stays 2, while 350 gives 3
    // and 50 and becomes 4. Division truncates toward zero and rem takes the sign of product, so
    // -350 gives -3 and -50 and the correction goes down to -4.
    __int128 q = product / 100;
    const __int128 rem = product % 100;
    const __int128 absRem = rem < 0 ? -rem : rem;
    if (absRem > 50 || (absRem == 50 && (q % 2) != 0)) q += rem < 0 ? -1 : 1;
    return inRange(q);
}

TMoneyTotals TTotalsPanel::Totals(const TMoneySum& subTotal, Currency ratePercent) {
    TMoneyTotals t;
    t.subTotal = subTotal.Value();
    if (!t.subTotal) return t; // neither the VAT nor the total of it can be shown exactly
    t.vat = VATOf(*t.subTotal, ratePercent);
    // Two amounts within range can add up to more than 64 bits hold, hence the sum in 128 bits;
    // when it does not fit, sub-total and VAT are still shown.
    if (t.vat) t.total = inRange(__int128(t.subTotal->raw()) + t.vat->raw());
    return t;
}

QString TTotalsPanel::VATCaption(Currency ratePercent) {
    return QStringLiteral("VAT (%1%)")
        .arg(QString::fromStdString(GeneralNumberText(double(ratePercent.raw()) / Currency::Scale)));
}

QString TTotalsPanel::AmountText(const std::optional<Currency>& amount) {
    return amount ? QString::fromStdString(MoneyText(*amount)) : OutOfRangeText;
}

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
    // The empty row 3 takes the spare height and keeps the three rows at the top.
    grid->setRowStretch(3, 1);
}

void TTotalsPanel::ShowTotals(const TMoneySum& subTotal, Currency ratePercent) {
    shown_ = Totals(subTotal, ratePercent);
    lbl_SubTotal->setText(AmountText(shown_.subTotal));
    lbl_VAT->setText(AmountText(shown_.vat));
    lbl_Total->setText(AmountText(shown_.total));
    lbl_VAT_Label->setText(VATCaption(ratePercent));
}

Currency ConfiguredVATRate() {
    const TConfig* config = Config();
    // Rates are in percent, so the fallback is 15 units, not 0.15.
    return config ? config->VAT : Currency::fromRaw(15 * Currency::Scale);
}

} // namespace vantorly
