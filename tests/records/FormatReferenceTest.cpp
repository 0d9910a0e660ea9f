// The display texts are built without printf and without a localtime_r call per
// stamp; these tests hold them to the straightforward forms (printf's rounding,
// localtime_r's zone rules) over many values, daylight-saving changes and zone
// switches included.
#include "Display.h"
#include "Records.h"
#include "TimeStamp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace vantorly;

namespace {

// ---- The reference forms -------------------------------------------------

// Seconds since 1970 in POSIX terms (no leap seconds), as the server stamps
// are read; timegm and gmtime_r would count leap seconds in the "right/" zones.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    // Subtracting 399 turns the truncating division into a floor for negative years: -1 gives era
    // -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // March is month 0 here, and the formula yields the days before each month: for 1 April it is
    // (153 * 1 + 2) / 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years hold 146097 days, and 719468 moves day zero to 1970-01-01. That date itself has
    // era 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + std::int64_t(doe) - 719468;
}

std::int64_t utcSecondsOf(int y, int mo, int d, int h, int mi, int s) {
    return daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
}

// Days are rounded down, so instants before 1970 keep a positive time of day: -1 second gives day
// -1 and rest 86399, which is 23:59:59 on the day before.
TTimeLog stampOf(std::int64_t utcSeconds) {
    std::int64_t days = utcSeconds / 86400 - (utcSeconds % 86400 < 0);
    const std::int64_t rest = utcSeconds - days * 86400;
    // TDateTime counts days from 1899-12-30, so the 1970 day number is shifted by the distance
    // between the two epochs; 1970-01-01 becomes 25569.
    const DateTimeParts p = DecodeDateTime(TDateTime{double(days - daysFromCivil(1899, 12, 30))});
    return TimeLogFromParts(
        {p.year, p.month, p.day, int(rest / 3600), int(rest / 60 % 60), int(rest % 60), 0});
}

// Lets printf round to 15 significant digits, then only rearranges them. 1234.5 prints as
// 1.23450000000000e+03, which leaves mantissa "12345" and exponent 3, hence "1234", the separator
// and "5".
std::string referenceGeneralNumber(double value, const std::string& sep) {
    // NaN is tested before any sign is looked at, so a negative NaN also reads NAN, while infinity
    // keeps its sign.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Negative zero compares equal to 0 as well, so it gets no minus sign.
    if (value == 0) return "0";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    std::string s(buf);
    std::size_t e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    bool negative = s[0] == '-';
    std::string mantissa;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (s[i] != '.') mantissa.push_back(s[i]);
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    std::string out = negative ? "-" : "";
    // The exponent is read after rounding: 999999999999999.5 rounds to 1.00000000000000e+15 and so
    // takes the exponent form. Within the plain range, 0.00001 has exponent -5 and gets four zeros
    // before its digit, and 40 has mantissa "4" and exponent 1, so one zero is appended.
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0)
            out += "0" + sep + std::string(std::size_t(-exponent - 1), '0') + mantissa;
        else if (std::size_t(exponent + 1) >= mantissa.size())
            out += mantissa + std::string(std::size_t(exponent + 1) - mantissa.size(), '0');
        else
            out += mantissa.substr(0, std::size_t(exponent + 1)) + sep +
                   mantissa.substr(std::size_t(exponent + 1));
    } else {
        out += mantissa.substr(0, 1);
        if (mantissa.size() > 1) out += sep + mantissa.substr(1);
        out += "E" + std::to_string(exponent);
    }
    return out;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again and the loop ends.
    for (std::size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += with.size())
        text.replace(pos, what.size(), with);
}

std::string referenceMoney(Currency value, const RegionalFormat& f) {
    std::int64_t raw = value.raw();
    // Negating in unsigned arithmetic gives the lowest value its true magnitude of 2^63, where a
    // signed negation would overflow.
    std::uint64_t magnitude = raw < 0 ? std::uint64_t(0) - std::uint64_t(raw) : std::uint64_t(raw);
    // Rounding the magnitude sends halves away from zero: 50 becomes one cent and 49 none, for
    // either sign.
    std::uint64_t cents = (magnitude + 50) / 100;
    std::string digits = std::to_string(cents / 100);
    std::string amount;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever a multiple of three digits is left: 1234567 gets one with
        // six digits left and another with three left.
        if (i > 0 && (digits.size() - i) % 3 == 0) amount += f.thousandsSeparator;
        amount.push_back(digits[i]);
    }
    amount += f.decimalSeparator;
    amount.push_back(char('0' + cents % 100 / 10));
    amount.push_back(char('0' + cents % 10));
    // The sign follows the rounded amount, so raw -49 has no cents left and takes the positive
    // pattern.
    std::string text = (raw < 0 && cents != 0) ? f.negativeMoney : f.positiveMoney;
    replaceAll(text, "%1", amount);
    return text;
}

std::string referenceStamp(TDateTime value) {
    DateTimeParts p = DecodeDateTime(value);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

// A server stamp through localtime_r, as every row once did.
std::string referenceServerStamp(TTimeLog stamp) {
    // The stamp is packed from the low end: 6 bits of seconds, 6 of minutes, 5 of hours, 5 of day
    // and 4 of month, both counted from zero, then the year. This order must match what stampOf's
    // TimeLogFromParts produces.
    const std::int64_t v = stamp.value;
    const int year = int(v >> 26), month = int((v >> 22) & 15) + 1, day = int((v >> 17) & 31) + 1;
    const int hour = int((v >> 12) & 31), minute = int((v >> 6) & 63), second = int(v & 63);
    // Values below 1 << 26 have year 0 or are negative. Those and impossible dates are shown as
    // stored, with no zone conversion.
    if (v < (std::int64_t(1) << 26) || !IsValidDate(year, month, day)) return StampText(stamp);
    // The mask covers the 17 time bits. Their fields can hold hour 31 or minute 63, and such a
    // time counts as midnight UTC, so the date is still converted to local time.
    const bool withTime = (v & 0x1FFFF) != 0 && hour < 24 && minute < 60 && second < 60;
    const std::time_t t = std::time_t(
        utcSecondsOf(year, month, day, withTime ? hour : 0, withTime ? minute : 0, withTime ? second : 0));
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return StampText(stamp);
    // tm_year counts from 1900 and tm_mon from zero, hence the two additions.
    return referenceStamp(
        EncodeDateTime({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0}));
}

// ---- Helpers ---------------------------------------------------------------

class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        const char* old = std::getenv("TZ");
        // The old value is copied before setenv runs, because the pointer from getenv may not stay
        // valid once the variable changes.
        saved_ = old ? old : "";
        setenv("TZ", zone, 1);
        // localtime_r is not required to notice a changed TZ by itself, so the switch takes effect
        // through tzset, here and in the destructor.
        tzset();
    }
    ~ZoneGuard() {
        setenv("TZ", saved_.c_str(), 1);
        tzset();
    }

private:
    std::string saved_;
};

// Leaving the scope installs the default format, not the one before it, so two guards must not be
// nested: the inner one would take away the outer one's format.
class FormatGuard {
public:
    explicit FormatGuard(const RegionalFormat& f) { RegionalFormat::install(f); }
    ~FormatGuard() { RegionalFormat::install(RegionalFormat{}); }
};

RegionalFormat commaFormat() {
    RegionalFormat f;
    f.decimalSeparator = ",";
    f.thousandsSeparator = "\xC2\xA0"; // no-break space: a separator of two bytes
    f.positiveMoney = "R %1";
    f.negativeMoney = "(R %1)";
    return f;
}

// Builds the inputs in four layers: chosen edges, the neighbourhood of powers of ten, a grid of
// everyday quantities, and random values.
std::vector<double> numberCases() {
    std::vector<double> v = {1,
                             -1,
                             0.1,
                             0.5,
                             2.5,
                             1e-5,
                             9.99999e-6,
                             0.000009999999999999995,
                             1e15,
                             999999999999999.0,
                             999999999999999.5,
                             99999999999999.95,
                             9.999999999999995,
                             9.9999999999999953,
                             0.30000000000000004,
                             1.0 / 3.0,
                             2.0 / 3.0,
                             123456789012345678.0,
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity(),
                             -0.0};
    for (int k = -30; k <= 30; ++k) { // around each power of ten, where the exponent form starts
        const double p = std::pow(10.0, k);
        // The next double below a power of ten can round up to it at 15 digits. Just under 1e15
        // lies 999999999999999.875, which must read 1E15.
        v.insert(v.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), -p, 5 * p, 9.5 * p});
    }
    for (int i = -20000; i <= 20000; ++i) // stock levels: whole, halves, cents, thirds
        v.insert(v.end(), {double(i), i / 2.0, i / 100.0, i / 3.0, i / 1000.0});
    // The fixed seed gives the same sequence on every run, so a reported mismatch can be
    // reproduced.
    std::mt19937_64 random(20240331);
    for (int i = 0; i < 200000; ++i) {
        // Random bit patterns reach the whole exponent range, including subnormal values.
        // Non-finite ones are dropped here because the list at the top already holds them.
        double d = std::bit_cast<double>(random());
        if (std::isfinite(d)) v.push_back(d);
        // Whole numbers up to 1e15 in size, divided by 10^0 to 10^19, add values of ordinary
        // magnitude, which random bit patterns seldom hit.
        v.push_back(double(std::int64_t(random() % 2000000000000000) - 1000000000000000) /
                    std::pow(10.0, int(random() % 20)));
    }
    return v;
}

} // namespace

TEST(FastFormatting, GeneralNumbersMatchPrintfRounding) {
    const std::vector<double> cases = numberCases();
    for (const RegionalFormat& f : {RegionalFormat{}, commaFormat()}) {
        FormatGuard guard(f);
        std::size_t failures = 0;
        for (double d : cases) {
            const std::string want = referenceGeneralNumber(d, f.decimalSeparator);
            // Each mismatch is counted but only the first ten are printed; the check after the
            // loop reports the total. The hexadecimal form identifies the exact double.
            if (GeneralNumberText(d) != want && ++failures <= 10)
                ADD_FAILURE() << std::hexfloat << d << ": " << GeneralNumberText(d) << " instead of " << want;
        }
        EXPECT_EQ(failures, 0u) << "separator " << f.decimalSeparator;
    }
}

TEST(FastFormatting, MoneyMatchesThePatternReplacement) {
    RegionalFormat twice = commaFormat();
    twice.positiveMoney = "%1 ZAR (%1)"; // every "%1" of a pattern is the amount
    // The lone percent sign after the placeholder is plain text and must survive.
    twice.negativeMoney = "-%1%";
    std::mt19937_64 random(7);
    // The small values straddle half a cent on both sides of zero, and 9999 rounds up to 100
    // cents, so the carry must reach the units and give 1.00.
    std::vector<std::int64_t> raws = {0,
                                      49,
                                      50,
                                      -49,
                                      -50,
                                      9999,
                                      10000,
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min()};
    // Shifting by 0 to 62 bits spreads the values over short and long amounts, and the right shift
    // keeps the sign, so both patterns are used.
    for (int i = 0; i < 50000; ++i)
        raws.push_back(std::int64_t(random()) >> int(random() % 63));
    for (const RegionalFormat& f : {RegionalFormat{}, commaFormat(), twice}) {
        FormatGuard guard(f);
        for (std::int64_t raw : raws)
            ASSERT_EQ(MoneyText(Currency::fromRaw(raw)), referenceMoney(Currency::fromRaw(raw), f))
                << raw << " in " << f.positiveMoney;
    }
}

TEST(FastFormatting, StampsMatchPrintf) {
    std::mt19937_64 random(11);
    // The list covers negative days with and without a fraction, the last second of 9999-12-31
    // (day 2958465) and a day beyond it, 0001-01-01 (day -693593) and a day before it, and a
    // moment just short of midnight.
    std::vector<double> values = {0,         1,         -1,        -1.25,      2958465.999999,
                                  2958466.5, -693593.0, -700000.5, 1.0 - 1e-10};
    for (int i = 0; i < 100000; ++i)
        values.push_back(std::uniform_real_distribution<double>(-2.9e6, 2.9e6)(random));
    for (double v : values)
        ASSERT_EQ(StampText(TDateTime{v}), referenceStamp(TDateTime{v})) << v;
}

// Each zone in turn, so a cached offset of one zone must not show in the next:
// every hour around the daylight-saving changes of 2024 second by second near
// the change, and stamps spread over the years 1 to 9999.
TEST(FastFormatting, ServerStampsMatchLocaltime) {
    struct Zone {
        const char* name;
        std::vector<std::int64_t> changes; // UTC instants of clock changes to walk across
    };
    // The offsets do not all move by whole hours: Lord Howe shifts by thirty minutes and Kathmandu
    // went from 5:30 to 5:45 ahead of UTC, so shortcuts that assume full hours fail here.
    const Zone zones[] = {
        {"Africa/Johannesburg", {utcSecondsOf(1943, 3, 21, 0, 0, 0)}},
        {"Europe/Berlin", {utcSecondsOf(2024, 3, 31, 1, 0, 0), utcSecondsOf(2024, 10, 27, 1, 0, 0)}},
        {"Australia/Lord_Howe", {utcSecondsOf(2024, 4, 6, 15, 0, 0), utcSecondsOf(2024, 10, 5, 15, 30, 0)}},
        {"Asia/Kathmandu", {utcSecondsOf(1985, 12, 31, 18, 30, 0)}},
        {"Europe/Amsterdam", {utcSecondsOf(1937, 6, 30, 22, 40, 28)}},   // offset with seconds before
        {"right/Europe/Berlin", {utcSecondsOf(2016, 12, 31, 23, 0, 0)}}, // counts leap seconds
        {"America/St_Johns", {utcSecondsOf(2024, 3, 10, 5, 30, 0)}},
        {"UTC", {}},
        {"Europe/Berlin", {utcSecondsOf(2024, 3, 31, 1, 0, 0)}}, // back again after the others
    };
    std::mt19937_64 random(3);
    std::vector<std::int64_t> spread;
    // These instants are drawn once and used again in each zone, so the same stamp must give the
    // proper local text under changing rules.
    for (int i = 0; i < 20000; ++i)
        spread.push_back(std::uniform_int_distribution<std::int64_t>(
            utcSecondsOf(1, 1, 1, 0, 0, 0), utcSecondsOf(9999, 12, 31, 23, 59, 59))(random));
    for (const Zone& zone : zones) {
        // The guard lives for one pass of the loop, so TZ is put back before the next zone is set.
        ZoneGuard guard(zone.name);
        // The same few instants open and close each zone's list: the next zone
        // finds them cached from the one before.
        const std::int64_t common[] = {utcSecondsOf(2024, 7, 15, 12, 0, 0),
                                       utcSecondsOf(2024, 1, 15, 12, 0, 0),
                                       utcSecondsOf(1900, 1, 1, 0, 0, 0)};
        std::vector<std::int64_t> instants(std::begin(common), std::end(common));
        instants.insert(instants.end(), spread.begin(), spread.end());
        // Walks two hours either side of the change. From -7200, 192 steps of 37 seconds arrive at
        // -96; single seconds then run through the change up to +120, where the long steps resume.
        for (std::int64_t change : zone.changes)
            for (std::int64_t t = change - 7200; t <= change + 7200;
                 t += (std::abs(t - change) < 120 ? 1 : 37))
                instants.push_back(t);
        // At these two ends the local date can leave the range of the stamps: ahead of UTC the
        // last second falls in year 10000, and behind UTC the first falls before year 1. Both
        // forms must still agree.
        instants.push_back(utcSecondsOf(9999, 12, 31, 23, 59, 59));
        instants.push_back(utcSecondsOf(1, 1, 1, 0, 0, 0));
        instants.insert(instants.end(), std::begin(common), std::end(common));
        std::size_t failures = 0;
        for (std::int64_t t : instants) {
            const TTimeLog s = stampOf(t);
            const std::string want = referenceServerStamp(s);
            if (ServerStampText(s) != want && ++failures <= 10)
                ADD_FAILURE() << zone.name << " " << StampText(s) << " UTC: " << ServerStampText(s)
                              << " instead of " << want;
        }
        EXPECT_EQ(failures, 0u) << zone.name;
    }
}

TEST(FastFormatting, ServerStampsOnTheNightsTheClocksChange) {
    ZoneGuard zone("Europe/Berlin");
    // These texts are written by hand, so they do not depend on the reference function. One second
    // of UTC moves the local clock from 01:59:59 to 03:00:00 in March and from 02:59:59 back to
    // 02:00:00 in October.
    const std::pair<TTimeLog, const char*> cases[] = {
        {stampOf(utcSecondsOf(2024, 3, 31, 0, 59, 59)), "2024-03-31 01:59:59"},
        {stampOf(utcSecondsOf(2024, 3, 31, 1, 0, 0)), "2024-03-31 03:00:00"},
        {stampOf(utcSecondsOf(2024, 10, 27, 0, 59, 59)), "2024-10-27 02:59:59"},
        {stampOf(utcSecondsOf(2024, 10, 27, 1, 0, 0)), "2024-10-27 02:00:00"}, // the hour runs twice
    };
    for (auto [stamp, text] : cases)
        EXPECT_EQ(ServerStampText(stamp), text) << StampText(stamp);
}

// The stock search text, built in one string, is its parts one after the other.
TEST(FastFormatting, StockSearchTextIsItsPartsInOrder) {
    FormatGuard format(commaFormat());
    ZoneGuard zone("Europe/Berlin");
    TOrmStock s;
    s.Descr = "Screen";
    // Rounding gives (12345678 + 50) / 100 = 123457 cents, shown as 1 234,57 in the bracketed
    // negative pattern.
    s.CostPrice = Currency::fromRaw(-12345678);
    s.SalePrice = Currency::fromRaw(123456789012);
    s.LevelCurr = 1.0 / 3.0;
    s.LevelMin = -2.5e-7;
    s.LevelMax = 1e20;
    s.Status = ssDiscontinued;
    s.Category = "cat";
    s.Supplier = "sup";
    s.Manufact = "man";
    s.ModelNo = "mod";
    s.SerialNo = "ser";
    s.Bin = "bin";
    s.Notes = "notes \xC3\xA9";
    s.CreatedBy = "ann";
    s.EditedBy = "bob";
    // Half an hour after the March change Berlin is two hours ahead, so 01:30 UTC reads 03:30; the
    // January stamp below is one hour ahead and reads 13:00.
    s.CreatedOn = stampOf(utcSecondsOf(2024, 3, 31, 1, 30, 0));
    s.EditedOn = stampOf(utcSecondsOf(2024, 1, 15, 12, 0, 0));
    // Kept as its own string because a hexadecimal escape takes in all hex digits that follow:
    // written inline, the "234" after it would become part of the escape. The literal before
    // "ANN2024" ends early for the same reason, as A is a hex digit.
    const std::string nbsp = "\xC2\xA0";
    EXPECT_EQ(s.SearchText(), "SCREEN(R 1" + nbsp + "234,57)0,333333333333333-2,5E-7R 12" + nbsp + "345" +
                                  nbsp +
                                  "678,90DISCONTINUEDCATSUPMANMODSERBIN1E20NOTES \xC3\xA9"
                                  "ANN2024-03-31 03:30:00BOB2024-01-15 13:00:00");
}

// Every byte value at every place of a text longer than one eight-byte step:
// only a..z change, bytes above 0x7F whose low seven bits read 'a'..'z' do not.
TEST(FastFormatting, UpperCasingTouchesAsciiLettersOnly) {
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        const char want = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        // Nineteen bytes make two steps of eight and three left over, so the tested byte visits
        // each place in a step and in the remainder.
        for (std::size_t at = 0; at < 19; ++at) {
            // The neighbours are letters that must change, so an effect spilling from the tested
            // byte into the next one shows up as a mismatch.
            std::string text(19, 'q');
            text[at] = c;
            std::string expected(19, 'Q');
            expected[at] = want;
            ASSERT_EQ(AsciiUpper(text), expected) << "byte " << b << " at " << at;
        }
    }
}
