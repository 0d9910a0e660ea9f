#pragma once
// The money totals of an item list (a job's, a site's, a printed job card's):
// sub-total, VAT at a rate in percent and total, in fixed point, and their
// texts. Arithmetic only: the panels and the printed documents show it.
#include "Currency.h"

#include <optional>
#include <string>
#include <string_view>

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

// What an amount outside the range of Currency shows instead of a wrong
// figure, as a spreadsheet does.
inline constexpr std::string_view OutOfRangeText = "####";

// The VAT of a sub-total at a rate in percent: rate x sub-total as a
// Currency product (truncated toward zero to four decimals), divided by 100
// and rounded to four decimals with ties to the even digit. Nothing when the
// VAT is outside the range of Currency.
std::optional<Currency> VATOf(Currency subTotal, Currency ratePercent);
// Sub-total, VAT and total; a part that leaves the range of Currency is
// nothing, and so is everything computed from it.
TMoneyTotals TotalsOf(const TMoneySum& subTotal, Currency ratePercent);
// "VAT (15%)": the rate in the shortest general number form.
std::string VATCaption(Currency ratePercent);
// The money text of an amount, OutOfRangeText for nothing.
std::string AmountText(const std::optional<Currency>& amount);

} // namespace vantorly
