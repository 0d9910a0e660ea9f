#pragma once
// The money totals beside an item list (a job's, a site's): shows the
// sub-total, VAT and total of the records' totals rule, with the VAT rate of
// the settings in the caption.
#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Totals.h"
#endif

#include <QString>
#include <QWidget>

class QLabel;

namespace vantorly {

class TTotalsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int PanelWidth = 222;
    // What a label shows for an amount outside the range of Currency.
    static inline const QString OutOfRangeText =
        QString::fromLatin1(vantorly::OutOfRangeText.data(), qsizetype(vantorly::OutOfRangeText.size()));

    explicit TTotalsPanel(QWidget* parent = nullptr);

    // Shows the totals of this sub-total at this rate.
    void ShowTotals(const TMoneySum& subTotal, Currency ratePercent);
    const TMoneyTotals& Shown() const { return shown_; }

    QLabel* lbl_SubTotal = nullptr;
    QLabel* lbl_VAT = nullptr;
    QLabel* lbl_Total = nullptr;
    QLabel* lbl_VAT_Label = nullptr;

private:
    TMoneyTotals shown_;
};

// The VAT rate of the settings (15 % without a settings object).
Currency ConfiguredVATRate();

} // namespace vantorly
