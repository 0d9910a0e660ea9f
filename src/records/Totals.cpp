/*
 * Computes VAT and totals in 128-bit integers and passes each result through one range check, so a
 * figure that does not fit 64 bits becomes an empty optional, which AmountText shows as a
 * placeholder.
 */
#include "Totals.h"

#include "Display.h"

#include <cstdint>
#include <limits>

namespace vantorly {

namespace {
constexpr __int128 MinRaw = std::numeric_limits<std::int64_t>::min();
constexpr __int128 MaxRaw = std::numeric_limits<std::int64_t>::max();

std::optional<Currency> inRange(__int128 raw) {
    if (raw < MinRaw || raw > MaxRaw) return std::nullopt;
    return Currency::fromRaw(std::int64_t(raw));
}
} // namespace

std::optional<Currency> TMoneySum::Value() const { return inRange(raw_); }

std::optional<Currency> VATOf(Currency subTotal, Currency ratePercent) {
    // Two 64-bit values: their product fits in 128 bits.
    const __int128 product = __int128(ratePercent.raw()) * subTotal.raw() / Currency::Scale;
    __int128 q = product / 100;
    const __int128 rem = product % 100;
    const __int128 absRem = rem < 0 ? -rem : rem;
    // The remainder has the sign of the product, so q moves away from zero: 250 stays at 2, 350
    // goes to 4 and -350 to -4.
    if (absRem > 50 || (absRem == 50 && (q % 2) != 0)) q += rem < 0 ? -1 : 1;
    return inRange(q);
}

TMoneyTotals TotalsOf(const TMoneySum& subTotal, Currency ratePercent) {
    TMoneyTotals t;
    t.subTotal = subTotal.Value();
    if (!t.subTotal) return t; // neither the VAT nor the total of it can be shown exactly
    t.vat = VATOf(*t.subTotal, ratePercent);
    // Added in 128 bits because two amounts that each fit can have a sum that does not.
    if (t.vat) t.total = inRange(__int128(t.subTotal->raw()) + t.vat->raw());
    return t;
}

std::string VATCaption(Currency ratePercent) {
    return "VAT (" + GeneralNumberText(double(ratePercent.raw()) / Currency::Scale) + "%)";
}

std::string AmountText(const std::optional<Currency>& amount) {
    return amount ? MoneyText(*amount) : std::string(OutOfRangeText);
}

} // namespace vantorly
