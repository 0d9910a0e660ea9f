#pragma once
// The money totals beside an item list (a job's, a site's): sub-total, VAT
// and total in fixed point, with the VAT rate of the settings in the caption.
#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Currency.h"
#endif

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;

namespace vantorly {

// A sum of amounts that cannot wrap: it is kept in 128 bits and checked
// against the range of Currency only when it is shown.
class TMoneySum {
public:
    void Add(Currency amount) { raw_ += amount.raw(); }
    __int128 Raw() const { return raw_; }
    // The sum as an amount, or nothing when it is outside Currency's range.
    std::optional<Currency> Value() const;

private:
    __int128 raw_ = 0;
};

struct TMoneyTotals {
    std::optional<Currency> subTotal, vat, total; // nothing: out of range
};

class TTotalsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int PanelWidth = 222;
    // What an amount outside the range of Currency shows instead of a wrong
    // figure, as a spreadsheet does.
    static inline const QString OutOfRangeText = QStringLiteral("####");

    explicit TTotalsPanel(QWidget* parent = nullptr);

    // The VAT of a sub-total at a rate in percent: rate x sub-total as a
    // Currency product (truncated toward zero to four decimals), divided by
    // 100 and rounded to four decimals with ties to the even digit. Nothing
    // when the VAT is outside the range of Currency.
    static std::optional<Currency> VATOf(Currency subTotal, Currency ratePercent);
    static TMoneyTotals Totals(const TMoneySum& subTotal, Currency ratePercent);
    static QString VATCaption(Currency ratePercent);
    static QString AmountText(const std::optional<Currency>& amount);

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
