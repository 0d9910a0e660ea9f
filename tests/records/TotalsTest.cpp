// The totals of an item list (the jobs and sites views, the job card): the
// VAT of a sub-total in fixed point, never through a double.
#include "Totals.h"

#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace vantorly;

namespace {

Currency raw(std::int64_t r) { return Currency::fromRaw(r); }

TEST(Totals, VATOfSubTotal) {
    struct Case {
        const char* what;
        std::int64_t subTotal, rate, vat;
    };
    const Case cases[] = {
        {"15.01 at 15 %", 150100, 150000, 22515},
        {"zero", 0, 150000, 0},
        {"100.00 at 14.5 %", 1000000, 145000, 145000},
        // p = 1.5 (raw 150): ties go to the even last digit.
        {"tie up to even", 150, 10000, 2},
        {"tie down to even", 250, 10000, 2},
        {"above the tie", 251, 10000, 3},
        {"negative tie", -150, 10000, -2},
        // The product is truncated to four decimals first: 250.5 -> 250, a tie -> 2.
        {"product truncated before the division", 501, 5000, 2},
        // Large amounts: the raw product does not fit 64 bits.
        {"large sub-total", 9'000'000'000'000'000, 150000, 1'350'000'000'000'000},
    };
    for (const Case& c : cases) {
        const std::optional<Currency> vat = VATOf(raw(c.subTotal), raw(c.rate));
        ASSERT_TRUE(vat.has_value()) << c.what;
        EXPECT_EQ(vat->raw(), c.vat) << c.what;
    }
}

TEST(Totals, VATCaption) {
    EXPECT_EQ(VATCaption(raw(150000)), "VAT (15%)");
    EXPECT_EQ(VATCaption(raw(145000)), "VAT (14.5%)");
    EXPECT_EQ(VATCaption(raw(1)), "VAT (0.0001%)");
}

} // namespace

namespace {

// Sums and totals that leave the range of amounts are reported as such, never
// wrapped or clamped to a wrong figure.
TEST(Totals, TotalsOutsideTheRangeOfAmounts) {
    constexpr std::int64_t maxRaw = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t minRaw = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* what;
        std::vector<std::int64_t> lines;
        std::int64_t rate;
        std::optional<std::int64_t> subTotal, vat, total;
    };
    const Case cases[] = {
        {"in range", {150000, 100}, 150000, 150100, 22515, 172615},
        {"two near-largest lines", {maxRaw, maxRaw}, 150000, std::nullopt, std::nullopt, std::nullopt},
        {"back into range after a negative line", {maxRaw, maxRaw, minRaw}, 0, maxRaw - 1, 0, maxRaw - 1},
        {"total beyond the range",
         {8'500'000'000'000'000'000},
         150000,
         8'500'000'000'000'000'000,
         1'275'000'000'000'000'000,
         std::nullopt},
        {"VAT beyond the range at a rate of 1000 %",
         {maxRaw / 2},
         10'000'000,
         maxRaw / 2,
         std::nullopt,
         std::nullopt},
        {"most negative sum", {minRaw}, 0, minRaw, 0, minRaw},
    };
    for (const Case& c : cases) {
        TMoneySum sum;
        for (std::int64_t line : c.lines)
            sum.Add(raw(line));
        const TMoneyTotals t = TotalsOf(sum, raw(c.rate));
        auto rawOf = [](const std::optional<Currency>& v) {
            return v ? std::optional<std::int64_t>(v->raw()) : std::nullopt;
        };
        EXPECT_EQ(rawOf(t.subTotal), c.subTotal) << c.what;
        EXPECT_EQ(rawOf(t.vat), c.vat) << c.what;
        EXPECT_EQ(rawOf(t.total), c.total) << c.what;
    }
    EXPECT_EQ(AmountText(std::nullopt), "####");
}

} // namespace
