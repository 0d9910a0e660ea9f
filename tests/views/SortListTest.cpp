// Sort state of the lists: the click rules of TSortList and the four
// comparisons of TSortObj.
#include "uSortList.h"
#include "uSortPrefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace vantorly;

namespace {

using Keys = std::vector<std::pair<int, int>>; // (column, state) in key order

Keys keysOf(const TSortList& list) {
    Keys k;
    for (const auto& e : list)
        k.emplace_back(e->Column(), e->State());
    return k;
}

// A click: column, with Ctrl or not.
struct Click {
    int column;
    bool ctrl;
};

struct ClickCase {
    const char* name;
    std::vector<Click> clicks;
    Keys expected;
};

class SortListClicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P(SortListClicks, LeaveTheExpectedKeys) {
    TSortList list;
    for (const Click& c : GetParam().clicks) {
        if (c.ctrl)
            list.ToggleColumn(c.column);
        else
            list.SortByColumn(c.column);
    }
    EXPECT_EQ(keysOf(list), GetParam().expected);
    for (const auto& e : list)
        EXPECT_EQ(e->Glyph(), e->State() - 1) << "glyph follows the state";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SortListClicks,
    ::testing::Values(
        ClickCase{"PlainOnce", {{3, false}}, {{3, 1}}},
        ClickCase{"PlainTwice", {{3, false}, {3, false}}, {{3, 2}}},
        // Plain clicks never return a column to unsorted.
        ClickCase{"PlainThrice", {{3, false}, {3, false}, {3, false}}, {{3, 1}}},
        ClickCase{"PlainOtherColumnReplaces", {{3, false}, {3, false}, {5, false}}, {{5, 1}}},
        ClickCase{"CtrlOnce", {{4, true}}, {{4, 1}}},
        ClickCase{"CtrlTwice", {{4, true}, {4, true}}, {{4, 2}}},
        ClickCase{"CtrlThriceRemoves", {{4, true}, {4, true}, {4, true}}, {}},
        ClickCase{"ThreeKeysInClickOrder", {{1, false}, {2, true}, {7, true}}, {{1, 1}, {2, 1}, {7, 1}}},
        // A secondary key in descending order, plain-clicked, becomes the only key ascending.
        ClickCase{"PlainOnDescendingSecondary", {{1, false}, {2, true}, {2, true}, {2, false}}, {{2, 1}}},
        // A plain click on the primary key of a multi-key sort keeps it alone, toggled.
        ClickCase{"PlainOnPrimaryOfThree", {{1, false}, {2, true}, {7, true}, {1, false}}, {{1, 2}}},
        // Removing a middle key keeps the others in order and direction.
        ClickCase{"CtrlRemovesMiddleKey",
                  {{1, false}, {1, false}, {2, true}, {7, true}, {2, true}, {2, true}},
                  {{1, 2}, {7, 1}}},
        ClickCase{"CtrlOnPrimaryToggles", {{1, false}, {2, true}, {1, true}}, {{1, 2}, {2, 1}}},
        ClickCase{"CtrlRemovesPrimary", {{1, false}, {1, false}, {2, true}, {1, true}}, {{2, 1}}},
        ClickCase{"CtrlOnEmptyAfterRemoval", {{1, true}, {1, true}, {1, true}, {1, true}}, {{1, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SortObj, StateAndGlyph) {
    TSortObj o(2, 0);
    EXPECT_EQ(o.Glyph(), -1);
    o.Toggle();
    EXPECT_EQ(std::pair(int(o.State()), o.Glyph()), std::pair(1, 0));
    o.Toggle();
    EXPECT_EQ(std::pair(int(o.State()), o.Glyph()), std::pair(2, 1));
    o.Toggle();
    EXPECT_EQ(std::pair(int(o.State()), o.Glyph()), std::pair(0, -1));
    EXPECT_EQ(TSortObj(0, 2).Glyph(), 1);
}

int sign(int v) { return (v > 0) - (v < 0); }

// Each comparison in the three states: own order, reversed, 0.
template <class F> void expectDirected(F compare, int ascending, const std::string& what) {
    EXPECT_EQ(sign(compare(TSortObj(0, 1))), ascending) << what << " ascending";
    EXPECT_EQ(sign(compare(TSortObj(0, 2))), -ascending) << what << " descending";
    EXPECT_EQ(compare(TSortObj(0, 0)), 0) << what << " unsorted";
}

TEST(SortObj, CompareStrings) {
    struct Case {
        std::string a, b;
        int order;
    };
    const std::vector<Case> cases = {
        {"abc", "abd", -1},
        {"abc", "abc", 0},
        {"Zebra", "apple", -1},  // upper case before every lower case
        {"zzz", "\xC3\xA4", -1}, // ASCII before any non-ASCII byte
        {"ab", "abc", -1},       // prefix first
        {"", "a", -1},
        {"Invoiced", "Finalised", 1}, // status texts order by text
        {"Completed", "Active", 1},
        {std::string("a\0b", 3), std::string("a\0c", 3), -1}, // bytes, not C strings
    };
    for (const Case& c : cases)
        expectDirected([&](const TSortObj& s) { return s.CompareStrings(c.a, c.b); }, c.order,
                       c.a + " vs " + c.b);
}

TEST(SortObj, CompareNumbersAndFlags) {
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t a, b;
        int order;
    };
    // a - b overflows, or its sign is lost when narrowed to 32 bits, in all
    // but the first and the last.
    const std::vector<Case> numbers = {
        {-5, 3, -1},
        {min, max, -1},
        {max, min, 1},
        {min, 1, -1},
        {max, -1, 1},
        {std::int64_t(1) << 32, 0, 1},        // difference narrowed: 0
        {std::int64_t(1) << 31, 0, 1},        // difference narrowed: INT32_MIN
        {0, (std::int64_t(1) << 32) - 1, -1}, // difference narrowed: 1
        {7, 7, 0},
    };
    for (const Case& c : numbers)
        expectDirected([&](const TSortObj& s) { return s.CompareNumbers(c.a, c.b); }, c.order,
                       std::to_string(c.a) + " vs " + std::to_string(c.b));

    // Unsigned bytes: 200 is above 100, not a negative byte.
    const std::vector<Case> flags = {{0, 1, -1},   {200, 100, 1}, {255, 0, 1},
                                     {0, 255, -1}, {128, 127, 1}, {9, 9, 0}};
    for (const Case& c : flags)
        expectDirected(
            [&](const TSortObj& s) { return s.CompareFlags(std::uint8_t(c.a), std::uint8_t(c.b)); }, c.order,
            "flags " + std::to_string(c.a) + " vs " + std::to_string(c.b));
}

constexpr double Ms = 1.0 / 86400000.0;
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Max = std::numeric_limits<double>::max();
const double NaN = std::numeric_limits<double>::quiet_NaN();

std::string describe(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g (%a)", v, v);
    return buf;
}
std::string describe(std::int64_t v) { return std::to_string(v); }
std::string describe(const std::string& v) { return "'" + v + "'"; }

TEST(SortObj, CompareDates) {
    struct Case {
        const char* what;
        double a, b;
        int order;
    };
    const std::vector<Case> cases = {
        {"same millisecond", 45000.5, 45000.5 + 0.3 * Ms, 0},
        {"next millisecond", 45000.5, 45000.5 + 1.0 * Ms, -1},
        {"earlier day", 45000.9, 45001.1, -1},
        {"same day later time", 45000.25, 45000.75, -1},
        {"unset before set", 0.0, 45000.0, -1},
        // Before 1899-12-30 the fraction still counts by its absolute value:
        // -1.75 is 1899-12-29 18:00, -1.25 is 1899-12-29 06:00.
        {"negative day, fractions by absolute value", -1.75, -1.25, 1},
        {"negative whole days", -3.5, -1.5, -1},
        {"between -1 and 0 by absolute value", -0.25, 0.25, 0},
        {"-0.5 is noon of day 0, after its midnight", -0.5, 0.0, 1},
        {"-0.5 after 06:00 of day 0", -0.5, 0.25, 1},
        {"-0 and 0", -0.0, 0.0, 0},
        {"a denormal is on millisecond 0", std::numeric_limits<double>::denorm_min(), 0.0, 0},
        // Halves of a millisecond round away from zero: 1/2048 day is exactly
        // 42 187.5 ms, the double below it is on ms 42 187.
        {"exact half rounds up", 1.0 / 2048, 42188 * Ms, 0},
        {"just below the half rounds down", std::nextafter(1.0 / 2048, 0.0), 42187 * Ms, 0},
        {"exact half, negative day, away from zero", -1 - 1.0 / 2048, -1 - 42188 * Ms, 0},
        // Either side of a midnight that counts forwards: one millisecond.
        {"end of day 0 and day 1", 1.0 - 0.4 * Ms, 1.0, 0},
        {"end of day 0 counted from -1 and day 1", -1.0 + 0.4 * Ms, 1.0, 0},
        // -2 + 0.4 ms is the end of day -1, -2 the start of day -2: a day
        // apart in time although value x 86 400 000 rounds to the same number.
        {"end of day -1 and start of day -2", -2.0 + 0.4 * Ms, -2.0, 1},
        {"start of day -2 and a hair before it", -2.0, -2.0 - 0.4 * Ms, 0},
        {"stock level of 20 000 000 after 0.5", 2e7, 0.5, 1},
        {"half a day after 10 000 000", 1e7, 1e7 + 0.5, -1},
        {"beyond 64-bit milliseconds", 1e15, 2e15, -1},
        {"beyond 64-bit milliseconds, neighbours", std::ldexp(1.0, 40),
         std::nextafter(std::ldexp(1.0, 40), Inf), -1},
        {"beyond 64-bit milliseconds, negative day, by absolute fraction", -1e11 - 0.25, -1e11 - 0.75, -1},
        {"the same huge value", 1e300, 1e300, 0},
        {"most negative double first", -Max, -1e300, -1},
        {"-inf before every number", -Inf, -Max, -1},
        {"+inf after every number", Max, Inf, -1},
        {"-inf before +inf", -Inf, Inf, -1},
        {"infinities equal themselves", Inf, Inf, 0},
        {"NaN after +inf", Inf, NaN, -1},
        {"NaN after -inf", -Inf, NaN, -1},
        {"NaN after 0", 0.0, NaN, -1},
        {"NaN equals NaN", NaN, NaN, 0},
        {"NaN of either sign", -NaN, NaN, 0},
    };
    for (const Case& c : cases)
        expectDirected([&](const TSortObj& s) { return s.CompareDates(c.a, c.b); }, c.order,
                       std::string(c.what) + ": " + describe(c.a) + " vs " + describe(c.b));
}

// Values across the whole range of doubles: edge values with the doubles on
// either side of each, and seeded random values of every exponent, of
// random bit patterns and on a coarse grid of days and milliseconds (so
// that equal days, equal milliseconds and the values beside a millisecond's
// half meet often).
std::vector<double> dateValues() {
    const double two36 = std::ldexp(1.0, 36), two53 = std::ldexp(1.0, 53);
    const double msLimit = std::ldexp(1.0, 63) / 86400000.0; // 64-bit milliseconds end here
    const double anchors[] = {-Max,
                              -1e300,
                              -two53,
                              -1e15,
                              -msLimit,
                              -1e11 - 0.75,
                              -1e11 - 0.25,
                              -1e11,
                              -two36 - 0.5,
                              -two36,
                              -two36 + 0.5,
                              -45000.75,
                              -45000.25,
                              -3,
                              -2.5,
                              -2 - 0.6 * Ms,
                              -2 - 0.5 * Ms,
                              -2 - 0.4 * Ms,
                              -2,
                              -2 + 0.4 * Ms,
                              -2 + 0.5 * Ms,
                              -2 + 0.6 * Ms,
                              -1.75,
                              -1.25,
                              -1 - 1.0 / 2048,
                              -1 - 0.4 * Ms,
                              -1,
                              -1 + 0.4 * Ms,
                              -1 + 0.6 * Ms,
                              -0.5,
                              -0.25,
                              -1.0 / 2048,
                              -std::numeric_limits<double>::min(),
                              -std::numeric_limits<double>::denorm_min(),
                              -0.0,
                              0.0,
                              std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::min(),
                              1.0 / 2048,
                              3.0 / 2048,
                              0.25,
                              0.5,
                              1 - 0.6 * Ms,
                              1 - 0.4 * Ms,
                              1,
                              1.0000000001,
                              2 - 0.4 * Ms,
                              45000 + 1.0 / 2048,
                              45000.5,
                              45000.5 + 0.4 * Ms,
                              45000.5 + 0.5 * Ms,
                              45000.5 + 1 * Ms,
                              1e7,
                              1e7 + 0.5,
                              2e7,
                              two36 - 0.5,
                              two36,
                              two36 + 0.5,
                              1e11,
                              1e11 + 0.25,
                              msLimit,
                              1e15,
                              two53,
                              1e300,
                              Max};
    std::vector<double> v;
    for (double a : anchors) {
        v.push_back(std::nextafter(a, -Inf));
        v.push_back(a);
        v.push_back(std::nextafter(a, Inf));
    }
    for (double a : {-Inf, Inf, NaN, -NaN})
        v.push_back(a);

    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 1000; ++i)
        v.push_back(std::bit_cast<double>(rng()));
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    for (int i = 0; i < 1000; ++i)
        v.push_back((rng() & 1 ? -1 : 1) * std::ldexp(mantissa(rng), exponent(rng)));
    std::uniform_int_distribution<int> day(-4, 4);
    const double times[] = {0, 1, 2, 43200000, 86399998, 86399999};
    const double offsets[] = {-0.5, -0.4, 0, 0.4, 0.5};
    for (int i = 0; i < 1000; ++i) {
        const double d = day(rng) + (rng() % 3 == 0 ? 45000 : 0);
        const double t = times[rng() % std::size(times)] + offsets[rng() % std::size(offsets)];
        v.push_back(d + (rng() & 1 ? -1 : 1) * t * Ms);
    }
    return v;
}

// The sort state's order of two prefixes, as the list's sort sees them: it
// flips every bit of a descending key's prefix.
int prefixOrder(TSortPrefix a, TSortPrefix b, const TSortObj& key) {
    if (key.State() == 2) {
        a.hi = ~a.hi, a.lo = ~a.lo;
        b.hi = ~b.hi, b.lo = ~b.lo;
    }
    if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
    return 0;
}

// Every pair, in both sort states: a prefix order must be the comparison's,
// equal prefixes of which either is complete must be equal values, and
// descending must be ascending reversed. Returns the first contradictions.
template <class T, class PrefixOf, class Compare>
std::string prefixContradictions(const std::vector<T>& values, PrefixOf prefixOf, Compare compare) {
    std::vector<TSortPrefix> prefixes;
    for (const T& v : values)
        prefixes.push_back(prefixOf(v));
    const TSortObj ascending(0, 1), descending(0, 2);
    std::string report;
    std::size_t count = 0;
    auto fail = [&](const std::string& what, std::size_t i, std::size_t j) {
        if (++count <= 10) report += what + ": " + describe(values[i]) + " vs " + describe(values[j]) + "\n";
    };
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j = 0; j < values.size(); ++j) {
            const int up = sign(compare(ascending, values[i], values[j]));
            const int down = sign(compare(descending, values[i], values[j]));
            if (down != -up) fail("descending is not ascending reversed", i, j);
            for (const TSortObj* key : {&ascending, &descending}) {
                const int full = key == &ascending ? up : down;
                const int prefix = prefixOrder(prefixes[i], prefixes[j], *key);
                if (prefix != 0 && prefix != full)
                    fail(std::string("prefix contradicts the comparison, state ") + char('0' + key->State()),
                         i, j);
                if (prefix == 0 && (prefixes[i].complete || prefixes[j].complete) && full != 0)
                    fail("equal complete prefixes of different values", i, j);
            }
        }
    return count ? std::to_string(count) + " contradictions, first:\n" + report : std::string();
}

TEST(SortPrefix, DatesAgreeWithCompareDates) {
    EXPECT_EQ(
        prefixContradictions(dateValues(), DateSortPrefix,
                             [](const TSortObj& s, double a, double b) { return s.CompareDates(a, b); }),
        "");
}

TEST(SortPrefix, TextsAndNumbersAgreeWithTheirComparisons) {
    const std::vector<std::string> texts = {"",
                                            "a",
                                            "ab",
                                            std::string("ab\0", 3),
                                            std::string("ab\0c", 4),
                                            std::string(15, '\0'),
                                            std::string(16, '\0'),
                                            "abc",
                                            "abcdefghijklmn",
                                            "abcdefghijklmno",
                                            "abcdefghijklmnoA",
                                            "abcdefghijklmnoB",
                                            "abcdefghijklmnop",
                                            "abcdefghijklmnopq",
                                            std::string("abcdefghijklmn\0", 15),
                                            std::string("abcdefghijklmn\0\0", 16),
                                            "b",
                                            "\xC3\xA9",
                                            "\xFF\xFF",
                                            std::string(20, '\xFF'),
                                            "Active",
                                            "Completed",
                                            "Finalised",
                                            "Invoiced",
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                            "ABCDEFGHIJKLMNOPQRSTUVWXZZ"};
    EXPECT_EQ(prefixContradictions(texts, StringSortPrefix,
                                   [](const TSortObj& s, const std::string& a, const std::string& b) {
                                       return s.CompareStrings(a, b);
                                   }),
              "");

    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::vector<std::int64_t> numbers = {
        min, min + 1, -(std::int64_t(1) << 32), -(std::int64_t(1) << 31) - 1, -5,      -1, 0,
        1,   7,       std::int64_t(1) << 31,    std::int64_t(1) << 32,        max - 1, max};
    EXPECT_EQ(prefixContradictions(
                  numbers, NumberSortPrefix,
                  [](const TSortObj& s, std::int64_t a, std::int64_t b) { return s.CompareNumbers(a, b); }),
              "");
}

// A strict weak order is one that ranks its values: after a sort, number the
// runs of equal neighbours; the comparison is a strict weak order over the
// values exactly when every pair compares as its ranks do (which holds
// antisymmetry, and transitivity for every triple, in O(n^2) comparisons).
TEST(DateOrder, IsAStrictWeakOrderOverTheWholeRange) {
    const std::vector<double> values = dateValues();
    const TSortObj ascending(0, 1);
    std::vector<double> sorted = values;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](double a, double b) { return ascending.CompareDates(a, b) < 0; });
    std::vector<int> rank(sorted.size(), 0);
    for (std::size_t i = 1; i < sorted.size(); ++i)
        rank[i] = rank[i - 1] + (ascending.CompareDates(sorted[i - 1], sorted[i]) != 0);

    std::string report;
    std::size_t count = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = i; j < sorted.size(); ++j) {
            const int expected = rank[i] < rank[j] ? -1 : 0;
            if (sign(ascending.CompareDates(sorted[i], sorted[j])) != expected ||
                sign(ascending.CompareDates(sorted[j], sorted[i])) != -expected) {
                if (++count <= 10)
                    report += describe(sorted[i]) + " vs " + describe(sorted[j]) + " (ranks " +
                              std::to_string(rank[i]) + ", " + std::to_string(rank[j]) + ")\n";
            }
        }
    EXPECT_EQ(count, 0u) << report;
}

// The list's sort: indexes over the prefixes, the comparison only where
// prefixes are equal and incomplete. It must order a list as a stable sort
// by the comparison alone does, equal values in their first order.
TEST(SortPrefix, SortingByPrefixesOrdersAsTheComparison) {
    std::vector<double> values = dateValues();
    values.resize(std::min<std::size_t>(values.size(), 300));
    const std::size_t edges = values.size();
    for (std::size_t i = 0; i < edges; i += 3)
        values.push_back(values[i]); // equal values, so that stability shows
    std::shuffle(values.begin(), values.end(), std::mt19937_64(7));

    for (const TSortObj key : {TSortObj(0, 1), TSortObj(0, 2)}) {
        const std::uint64_t flip = key.State() == 2 ? ~std::uint64_t(0) : 0;
        std::vector<std::uint64_t> hi, lo;
        std::vector<char> complete;
        for (double v : values) {
            const TSortPrefix p = DateSortPrefix(v);
            hi.push_back(p.hi ^ flip);
            lo.push_back(p.lo ^ flip);
            complete.push_back(p.complete);
        }
        std::vector<std::size_t> byPrefix(values.size()), byComparison(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            byPrefix[i] = byComparison[i] = i;
        std::stable_sort(byPrefix.begin(), byPrefix.end(), [&](std::size_t a, std::size_t b) {
            if (hi[a] != hi[b]) return hi[a] < hi[b];
            if (lo[a] != lo[b]) return lo[a] < lo[b];
            if (complete[a]) return false;
            return key.CompareDates(values[a], values[b]) < 0;
        });
        std::stable_sort(byComparison.begin(), byComparison.end(), [&](std::size_t a, std::size_t b) {
            return key.CompareDates(values[a], values[b]) < 0;
        });
        EXPECT_EQ(byPrefix, byComparison) << "state " << int(key.State());
    }
}

} // namespace
