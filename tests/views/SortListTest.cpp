// Sort state of the lists: the click rules of TSortList and the four
// comparisons of TSortObj.
#include "uRecordList.h"
#include "uSortList.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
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
    expectDirected([](const TSortObj& s) { return s.CompareNumbers(-5, 3); }, -1, "-5 vs 3");
    // A subtraction would overflow here.
    expectDirected([](const TSortObj& s) { return s.CompareNumbers(INT64_MIN, INT64_MAX); }, -1,
                   "min vs max");
    expectDirected([](const TSortObj& s) { return s.CompareNumbers(7, 7); }, 0, "7 vs 7");
    expectDirected([](const TSortObj& s) { return s.CompareFlags(false, true); }, -1, "false vs true");
    // Unsigned: 200 is above 100, not a negative byte.
    expectDirected([](const TSortObj& s) { return s.CompareFlags(200, 100); }, 1, "200 vs 100");
}

TEST(SortObj, CompareDates) {
    const double ms = 1.0 / 86400000.0;
    struct Case {
        const char* what;
        double a, b;
        int order;
    };
    const std::vector<Case> cases = {
        {"same millisecond", 45000.5, 45000.5 + 0.3 * ms, 0},
        {"next millisecond", 45000.5, 45000.5 + 1.0 * ms, -1},
        {"earlier day", 45000.9, 45001.1, -1},
        {"same day later time", 45000.25, 45000.75, -1},
        {"unset before set", 0.0, 45000.0, -1},
        // Before 1899-12-30 the fraction still counts by its absolute value:
        // -1.75 is 1899-12-29 18:00, -1.25 is 1899-12-29 06:00.
        {"negative day, fractions by absolute value", -1.75, -1.25, 1},
        {"negative whole days", -3.5, -1.5, -1},
        {"between -1 and 0 by absolute value", -0.25, 0.25, 0},
    };
    for (const Case& c : cases)
        expectDirected([&](const TSortObj& s) { return s.CompareDates(c.a, c.b); }, c.order, c.what);
}

} // namespace

// Sorting compares cached prefixes first and the records only on equal,
// incomplete prefixes; the prefixes must never contradict the comparisons.
namespace {
int prefixOrder(const TSortPrefix& a, const TSortPrefix& b) {
    if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
    return 0;
}
int signOf(std::int32_t v) { return (v > 0) - (v < 0); }
} // namespace

TEST(SortPrefix, AgreesWithTheComparisons) {
    const std::string texts[] = {"",
                                 "a",
                                 "ab",
                                 std::string("ab\0", 3),
                                 std::string("ab\0c", 4),
                                 "abc",
                                 "abcdefghijklmn",
                                 "abcdefghijklmno",
                                 "abcdefghijklmnoA",
                                 "abcdefghijklmnoB",
                                 "abcdefghijklmnop",
                                 "abcdefghijklmnopq",
                                 "b",
                                 "\xC3\xA9",
                                 "\xFF\xFF",
                                 "Active",
                                 "Completed",
                                 "Finalised",
                                 "Invoiced",
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                 "ABCDEFGHIJKLMNOPQRSTUVWXZZ"};
    const TSortObj ascending(0, 1);
    for (const auto& a : texts)
        for (const auto& b : texts) {
            const TSortPrefix pa = StringSortPrefix(a), pb = StringSortPrefix(b);
            const int full = signOf(ascending.CompareStrings(a, b));
            const int prefix = prefixOrder(pa, pb);
            if (prefix != 0) {
                EXPECT_EQ(prefix, full) << "'" << a << "' vs '" << b << "'";
            } else if (pa.complete) {
                EXPECT_EQ(full, 0) << "'" << a << "' vs '" << b << "'";
            }
        }

    const std::int64_t numbers[] = {std::numeric_limits<std::int64_t>::min(), -5, -1, 0, 1, 7,
                                    std::numeric_limits<std::int64_t>::max()};
    for (auto a : numbers)
        for (auto b : numbers)
            EXPECT_EQ(prefixOrder(NumberSortPrefix(a), NumberSortPrefix(b)),
                      signOf(ascending.CompareNumbers(a, b)));

    const double dates[] = {-2.75,    -2.25, -1.5, 0, 0.25, 45000.5, 45000.5 + 0.4 / 86400000.0,
                            45000.75, 45001};
    for (auto a : dates)
        for (auto b : dates) {
            const int prefix = prefixOrder(DateSortPrefix(a), DateSortPrefix(b));
            if (prefix != 0) {
                EXPECT_EQ(prefix, signOf(ascending.CompareDates(a, b))) << a << " vs " << b;
            }
        }
}
