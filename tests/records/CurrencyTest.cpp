/*
 * Checks Currency's text conversion in both directions against tables, where raw counts
 * ten-thousandths of a unit, so "24.99" is 249900. The two parse tests share one row type and the
 * same split between refused and accepted texts. The last test starts from raw values, writes
 * them, and parses the expected text back, which ties the two directions together at both ends of
 * the 64-bit range.
 */
#include "Currency.h"

#include <gtest/gtest.h>

#include <limits>

using vantorly::Currency;

// An empty raw means that parse must refuse the text. Zero is an ordinary result: "1e-5000"
// expects 0, while "1e5000" expects a refusal.
struct ParseCase {
    const char* text;
    std::optional<std::int64_t> raw;
};

TEST(Currency, ParsesExactDecimalTextAndCutsExtraDecimalsTowardZero) {
    const ParseCase cases[] = {
        {"0", 0},
        {"15", 150000},
        {"24.99", 249900},
        {"-12.3", -123000},
        {"0.0001", 1},
        {"1.23456", 12345}, // fifth decimal cut, not rounded
        {"1.23459", 12345},
        {"-0.00005", 0},
        {"-1.99999", -19999},
        {"123456789012.3456", 1234567890123456},
        {"922337203685477.5807", std::numeric_limits<std::int64_t>::max()},
        {"-922337203685477.5808", std::numeric_limits<std::int64_t>::min()},
        {"1e2", 1000000},
        {"1.5E-1", 1500},
        {"+3", 30000},
        {"0.000000000000000000000000001", 0},
        {"922337203685477.5808", std::nullopt}, // one beyond the range
        {"-922337203685477.5809", std::nullopt},
        {"1e20", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12a", std::nullopt},
        {"1e", std::nullopt},
        {"NaN", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = Currency::parse(c.text);
        if (!c.raw) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
            continue;
        }
        // ASSERT leaves the test here, because the next check dereferences parsed and must not run
        // on an empty optional.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->raw(), *c.raw) << c.text;
    }
}

// Long number text is valid JSON and must not be refused for its length:
// only the integer part's range decides, every digit past the fourth
// decimal is cut, and an exponent moves the point before that cut.
TEST(Currency, LongTextIsJudgedByItsIntegerPartOnly) {
    // In "0.0000000000000000000000015e24" the point moves 24 places first, giving 1.5 and raw
    // 15000. Cutting at the fourth decimal before applying the exponent would leave 0.
    const ParseCase cases[] = {
        {"14.50000000000000000000", 145000}, // a VAT written by another program
        {"14.5000000000000000000000000000000000000001", 145000},
        {"1.99999999999999999999999999", 19999},
        {"-1.99999999999999999999999999", -19999},
        {"000000000000000000000001.5", 15000},
        {"-0000000000000000000000000000922337203685477.5808", std::numeric_limits<std::int64_t>::min()},
        {"922337203685477.58079999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"0.00000000000000000000000000000000000000", 0},
        // The exponent decides which digits are integer digits.
        {"0.0000000000000000000000015e24", 15000},
        {"1000000000000000000000e-21", 10000},
        {"123456789012345678901234e-10", 123456789012345678},
        {"0.0000000000000000000009223372036854775807e36", std::numeric_limits<std::int64_t>::max()},
        {"1e-5000", 0},
        {"0e5000", 0},
        {"1E+2", 1000000},
        // Out of range however it is written.
        {"922337203685477.58080000000000000001", std::nullopt},
        {"1000000000000000", std::nullopt},
        {"12345678901234567890123", std::nullopt},
        {"0.000000000000000000001e40", std::nullopt},
        {"1e5000", std::nullopt},
        {"1e99999999999999999999", std::nullopt},
        {".", std::nullopt},
        {"1e+", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = Currency::parse(c.text);
        if (!c.raw) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
            continue;
        }
        // A refused text turns into raw -1, which no row here expects, so it fails without
        // touching an empty optional and the remaining rows still run.
        EXPECT_EQ(parsed.value_or(Currency::fromRaw(-1)).raw(), *c.raw) << c.text;
    }
}

TEST(Currency, WritesTheShortestExactText) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {150000, "15"},
        {249900, "24.99"},
        {-123000, "-12.3"},
        {1, "0.0001"},
        {-1, "-0.0001"},
        {1234567890123456, "123456789012.3456"},
        {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
        {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
    };
    // The lowest value has no positive counterpart in 64 bits, so its row fails for a writer that
    // simply negates the raw value before producing digits.
    for (auto [raw, text] : cases) {
        EXPECT_EQ(Currency::fromRaw(raw).toText(), text);
        EXPECT_EQ(Currency::parse(text)->raw(), raw) << "round trip of " << text;
    }
}
