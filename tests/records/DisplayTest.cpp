/*
 * Compares the texts and totals that records show with hand-written expectations. The money,
 * number and search-text suites share one fixture, which installs a regional format before each
 * test and puts the default back afterwards, since the formatting calls take no format argument
 * and depend on the installed one. The line total and status tests run without it, as their
 * results hold no regional separators.
 */
#include "Display.h"
#include "Records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vantorly;

namespace {
// The aliases further down all name this one class, so each suite reports under its own name while
// sharing the same set-up.
class RegionalFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegionalFormat f;
        f.decimalSeparator = ",";
        f.thousandsSeparator = " ";
        f.positiveMoney = "R %1";
        f.negativeMoney = "-R %1";
        RegionalFormat::install(f);
    }
    // This runs even after a failed assertion, so the comma format does not reach tests that
    // expect the default one.
    void TearDown() override { RegionalFormat::install(RegionalFormat{}); }
};

// The result is dereferenced unchecked, so callers must pass a text that parse accepts.
Currency money(const char* text) { return *Currency::parse(text); }
} // namespace

using MoneyTextTest = RegionalFixture;

TEST_F(MoneyTextTest, UsesTheRegionalPatternWithTwoDecimals) {
    // Half a cent is raw 50: "0.005" reaches it and becomes one cent, while "0.0049" is raw 49 and
    // becomes zero. The sign is decided after rounding, which is why "-0.004" uses the positive
    // pattern.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "R 0,00"},
        {"15", "R 15,00"},
        {"1234567.891", "R 1 234 567,89"},
        {"0.005", "R 0,01"}, // half away from zero
        {"0.0049", "R 0,00"},
        {"-0.005", "-R 0,01"},
        {"-0.004", "R 0,00"}, // nothing left to be negative
        {"-1000", "-R 1 000,00"},
        {"922337203685477.5807", "R 922 337 203 685 477,58"},
        {"-922337203685477.5808", "-R 922 337 203 685 477,58"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(MoneyText(money(in)), out) << in;
}

using GeneralNumberTest = RegionalFixture;

TEST_F(GeneralNumberTest, IsTheShortestFormOfFifteenDigits) {
    // Fifteen significant digits hide binary noise, so 0.30000000000000004 reads 0,3. The rows
    // also sit on both edges of the plain form: 0.00001 is still written out while 0.000001 is
    // not, and 1e15 is the first power of ten above the range to take an exponent.
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {40, "40"},
        {2.5, "2,5"},
        {-2.25, "-2,25"},
        {0.1, "0,1"},
        {0.30000000000000004, "0,3"},
        {1.0 / 3.0, "0,333333333333333"},
        {123456.789, "123456,789"},
        {0.00001, "0,00001"},
        {0.000001, "1E-6"},
        {1e15, "1E15"},
        {123456789012345.0, "123456789012345"},
        {1e300, "1E300"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(GeneralNumberText(in), out) << in;
}

// The quantity is first rounded to four decimals, then multiplied by the raw price and divided by
// 10000 with truncation. For -2.25 at 10.01 that is -22500 * 100100 / 10000 = -225225. The tie
// rows use 0.03125 and 0.09375 because binary holds them exactly, so the halves are real ties.
TEST(LineTotal, IsFixedPointWithEvenTiesAndTruncation) {
    struct Case {
        double quantity;
        const char* price;
        std::int64_t raw;
    };
    const Case cases[] = {
        {1.5, "10", 150000},    // 15.00
        {0.33333, "10", 33330}, // q = 3333 (3333.3 rounded), 3333 * 100000 / 10000
        {1, "24.99", 249900},
        {-2.25, "10.01", -225225},
        {0.03125, "1", 312},     // q = 312.5 ties to 312 (even)
        {0.09375, "1", 938},     // q = 937.5 ties to 938
        {0.0001, "0.0001", 0},   // 1 * 1 / 10000 truncated
        {-0.0001, "0.9999", 0},  // truncated toward zero, not down
        {-0.0003, "0.9999", -2}, // -3 * 9999 / 10000 = -2.9997 -> -2
        {std::numeric_limits<double>::quiet_NaN(), "10", 0},
    };
    for (const auto& c : cases) {
        TOrmJobItem item;
        item.Quantity = c.quantity;
        item.SalePrice = money(c.price);
        EXPECT_EQ(item.LineTotal().raw(), c.raw) << c.quantity << " x " << c.price;
        // Job and site items must price alike, so every row runs through both types.
        TOrmSiteItem site;
        site.Quantity = c.quantity;
        site.SalePrice = money(c.price);
        EXPECT_EQ(site.LineTotal().raw(), c.raw);
    }
    // The documented example: 0.33333 units at 10.00 give 3.3330.
    TOrmJobItem item;
    item.Quantity = 0.33333;
    item.SalePrice = money("10");
    EXPECT_EQ(item.LineTotal(), money("3.333"));
}

using SearchTextTest = RegionalFixture;

TEST_F(SearchTextTest, UpperCasesAsciiOnly) {
    EXPECT_EQ(AsciiUpper("smith é É ß z"), "SMITH é É ß Z");
    TOrmClient c;
    c.Surname = "Smith";
    c.FirstName = "éva";
    std::string s = c.SearchText();
    EXPECT_NE(s.find("SMITH"), std::string::npos);
    EXPECT_NE(s.find("éVA"), std::string::npos); // é unchanged, v and a upper-cased
}

TEST_F(SearchTextTest, EmptyRecordsStillCarryTheirFormattedValues) {
    // Search texts contain stamps, so the zone is fixed; tzset makes the C library take up the
    // changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    TOrmStock stock;
    // Read in pieces, the text is cost "R 0,00", current level "0", minimum level "0", sale price
    // "R 0,00", "ACTIVE", maximum level "0", and two stamps at day zero. Empty text fields add
    // nothing, not even a separator.
    EXPECT_EQ(stock.SearchText(), "R 0,0000R 0,00ACTIVE01899-12-30 00:00:001899-12-30 00:00:00");
    TOrmBin bin;
    EXPECT_EQ(bin.SearchText(), "1899-12-30 00:00:001899-12-30 00:00:00");
    TOrmUserLogs log;
    EXPECT_EQ(log.SearchText(), "1899-12-30 00:00:00");
    setenv("TZ", "Africa/Johannesburg", 1);
    tzset();
}

TEST_F(SearchTextTest, FollowsTheFieldOrderOfEachRecord) {
    TOrmUser u;
    u.Name = "ann";
    u.UserName = "bob";
    u.Surname = "cole";
    u.Email = "e";
    u.Role = "User";
    u.UserPass = "secretdigest";
    u.Notes = "n";
    u.CreatedBy = "x";
    u.EditedBy = "y";
    // Name appears before and after the user name, so a filter can span "ANNBOB".
    EXPECT_EQ(u.SearchText().rfind("ANNBOBANNCOLEEUSERNX", 0), 0u);
    // The digest in UserPass must stay out of the searchable text. The search is for upper case
    // because the whole text is upper-cased; looking for "secret" would pass even if the digest
    // were included.
    EXPECT_EQ(u.SearchText().find("SECRET"), std::string::npos);

    TOrmUserLogs log;
    log.Name = "ann";
    log.UserName = "bob";
    log.Surname = "cole";
    log.ClientVer = "1.1.94.0";
    EXPECT_EQ(log.SearchText().rfind("ANNBOBANNCOLE1.1.94.0", 0), 0u);

    TOrmStock s;
    s.Descr = "d";
    s.CostPrice = money("1.5");
    s.LevelCurr = 2.5;
    s.LevelMin = 1;
    s.SalePrice = money("3");
    s.Status = ssObsolete;
    s.Category = "c";
    s.Supplier = "s";
    s.Manufact = "m";
    s.ModelNo = "mo";
    s.SerialNo = "sn";
    s.Bin = "b";
    s.LevelMax = 10;
    s.Notes = "no";
    // The digits run together as "R 1,50", "2,5" and "1". LevelMax comes late, between the bin and
    // the notes, although the other levels follow the cost price.
    EXPECT_EQ(s.SearchText().rfind("DR 1,502,51R 3,00OBSOLETECSMMOSNB10NO", 0), 0u);

    TOrmJob j;
    j.Notes = "n";
    j.CreatedBy = "a";
    j.FaultDescr = "broken";
    j.Solution = "fixed";
    std::string js = j.SearchText();
    // Only the two ends are fixed: notes and creator first, then fault and solution as the last 11
    // characters, 6 for BROKEN and 5 for FIXED.
    EXPECT_EQ(js.rfind("NA", 0), 0u);
    EXPECT_EQ(js.substr(js.size() - 11), "BROKENFIXED");
}

TEST(StatusText, NamesTheMembers) {
    TOrmJob j;
    j.JobStatus = jsInvoiced;
    EXPECT_EQ(j.StatusText(), "Invoiced");
    TOrmStock s;
    s.Status = ssDiscontinued;
    EXPECT_EQ(s.StatusText(), "Discontinued");
    TOrmUser u;
    // A newly constructed user counts as inactive until the flag is set.
    EXPECT_EQ(u.IsActiveText(), "N");
    u.IsActive = true;
    EXPECT_EQ(u.IsActiveText(), "Y");
}
