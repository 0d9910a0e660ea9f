/*
 * Converts between a fractional day count, a packed 64-bit stamp and calendar fields, and renders
 * the result as text. DateTimeParts is the common middle form, and daysFromCivil and civilFromDays
 * tie its date to a day number counted from 1970-01-01. Packed stamps are checked after unpacking,
 * since their bit fields can hold values that no calendar has. Server stamps take a longer path:
 * they become UTC seconds, go through a per-thread cache of zone offsets and come back as local
 * parts to be encoded.
 */
#include "TimeStamp.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vantorly {

namespace {
constexpr std::int64_t MsPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is taken to start in March, which puts the leap day at its very end; January and
    // February therefore count with the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // The term with 153 gives the days before a month counted from March: 0 for March, 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

constexpr void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // Division truncates toward zero, so a negative day is shifted first to land in the era below;
    // doe then stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take out the leap days before dividing by 365. On the last day of an era,
    // 146096 - 100 + 4 - 1 = 145999 gives year 399, where the plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

// Works out to -25569, so 1970-01-01 is day 25569 of a TDateTime.
constexpr std::int64_t DelphiEpochDays = daysFromCivil(1899, 12, 30);

struct PackedFields {
    int year, month, day, hour, minute, second;
};

// Month and day are stored less one, so a zero stamp unpacks to year 0, month 1, day 1. The fields
// are wider than their ranges (an hour can read 31, a minute 63), so callers check them before
// use.
PackedFields unpack(std::int64_t v) {
    std::uint64_t u = std::uint64_t(v);
    return {int(std::int64_t(v) >> 26), int((u >> 22) & 15) + 1, int((u >> 17) & 31) + 1,
            int((u >> 12) & 31),        int((u >> 6) & 63),      int(u & 63)};
}

bool hasValidDate(std::int64_t v, const PackedFields& f) {
    return v >= (std::int64_t(1) << 26) && IsValidDate(f.year, f.month, f.day);
}

// Midnight has all 17 time bits clear and counts as no time here. TimeLogToDateTime gets the same
// result either way, but TimeLogNextSecond has to test the ranges itself.
bool hasValidTime(std::int64_t v, const PackedFields& f) {
    return (v & 0x1FFFF) != 0 && f.hour < 24 && f.minute < 60 && f.second < 60;
}
} // namespace

bool IsValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= len[month - 1] + (month == 2 && leap);
}

// Does not check the parts. Default parts encode to 0, and 06:00 on 1899-12-29 becomes -1.25: day
// -1, with the quarter day added to its magnitude.
TDateTime EncodeDateTime(const DateTimeParts& p) {
    double days = double(daysFromCivil(p.year, unsigned(p.month), unsigned(p.day)) - DelphiEpochDays);
    double time =
        (p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.millisecond) / double(MsPerDay);
    // Before the epoch the fraction still counts forward within the day.
    return TDateTime{days < 0 ? days - time : days + time};
}

DateTimeParts DecodeDateTime(TDateTime value) {
    DateTimeParts p;
    // Such values decode to the default parts, just as 0 does. The limit also keeps the
    // millisecond total far inside 64 bits.
    if (!std::isfinite(value.value) || std::fabs(value.value) > 3.0e6) return p;
    // Rounding the whole total before splitting it lets a carry reach the day: 1.999999999999
    // becomes day 2 at 00:00, not a 24th hour of day 1.
    std::int64_t total = std::llround(value.value * double(MsPerDay));
    std::int64_t days = total / MsPerDay; // toward zero, as the day count is signed
    std::int64_t ms = (total < 0 ? -total : total) % MsPerDay;
    civilFromDays(days + DelphiEpochDays, p.year, p.month, p.day);
    p.hour = int(ms / 3600000);
    p.minute = int(ms / 60000 % 60);
    p.second = int(ms / 1000 % 60);
    p.millisecond = int(ms % 1000);
    return p;
}

// Date and time are judged separately, and a part that fails keeps its default. A stamp holding
// only hour 6 gives 0.25; a good date with hour 25 gives that date at midnight.
TDateTime TimeLogToDateTime(TTimeLog stamp) {
    PackedFields f = unpack(stamp.value);
    DateTimeParts p;
    if (hasValidDate(stamp.value, f)) {
        p.year = f.year;
        p.month = f.month;
        p.day = f.day;
    }
    if (hasValidTime(stamp.value, f)) {
        p.hour = f.hour;
        p.minute = f.minute;
        p.second = f.second;
    }
    return EncodeDateTime(p);
}

// The fields are joined without masking, so each must be in range: a day of 0 would become -1 and
// set every higher bit. Milliseconds are dropped. With the year on top, stamps compare in time
// order.
TTimeLog TimeLogFromParts(const DateTimeParts& p) {
    return TTimeLog{(std::int64_t(p.year) << 26) | (std::int64_t(p.month - 1) << 22) |
                    (std::int64_t(p.day - 1) << 17) | (std::int64_t(p.hour) << 12) |
                    (std::int64_t(p.minute) << 6) | std::int64_t(p.second)};
}

TTimeLog TimeLogFromDateTime(TDateTime value) {
    // Zero means not set and must stay zero; decoding it would pack 1899-12-30 as a real date.
    if (value.value == 0) return TTimeLog{0};
    return TimeLogFromParts(DecodeDateTime(value));
}

TTimeLog TimeLogNextSecond(TTimeLog stamp) {
    const PackedFields f = unpack(stamp.value);
    if (!hasValidDate(stamp.value, f) || f.hour >= 24 || f.minute >= 60 || f.second >= 60)
        return TTimeLog{stamp.value + 1};
    std::int64_t days = daysFromCivil(f.year, unsigned(f.month), unsigned(f.day));
    int seconds = f.hour * 3600 + f.minute * 60 + f.second + 1;
    // At 23:59:59 the count reaches 86400 and moves to the next day number, so civilFromDays
    // settles month ends and leap years: 2023-12-31 23:59:59 leads to 2024-01-01 00:00:00.
    if (seconds == 86'400) {
        seconds = 0;
        ++days;
    }
    DateTimeParts p;
    civilFromDays(days, p.year, p.month, p.day);
    p.hour = seconds / 3600;
    p.minute = seconds / 60 % 60;
    p.second = seconds % 60;
    return TimeLogFromParts(p);
}

TTimeLog TimeLogNowUtc() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    return TimeLogFromParts(
        {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0});
}

TDateTime DateTimeNowLocal() {
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return EncodeDateTime({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                           int(ts.tv_nsec / 1'000'000)});
}

namespace {
// Fills from the right with leading zeros, so 7 at width 2 gives "07". The value must not be
// negative and the width must be at most 4, the size of the buffer; digits beyond the width are
// lost.
void appendDigits(std::string& out, int value, int width) {
    char buf[4];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        buf[i] = char('0' + value % 10);
    out.append(buf, std::size_t(width));
}

// The offset of local time from UTC, cached per UTC hour: the display converts
// every server stamp of a list, and localtime_r takes the zone lock and walks
// the zone's rules for each. An hour is cached only when localtime_r gives the
// same offset at its first and its last second and the offset alone yields
// localtime_r's calendar fields there (not so in zones that count leap seconds);
// other hours, and any time zone change, go to localtime_r itself.
class LocalOffsetCache {
public:
    // The local calendar time of utcSeconds, as localtime_r gives it.
    bool toLocal(std::int64_t utcSeconds, DateTimeParts& local) {
        // Must come before the lookup, or an offset of the former zone could be used.
        checkZone();
        const std::int64_t hour = floorDiv(utcSeconds, 3600);
        // Any 512 consecutive hours, about three weeks, get slots of their own, also before 1970,
        // where hour -1 takes slot 511. Hours 512 apart share a slot and replace each other, hence
        // the comparison of the hour below.
        Entry& entry = entries_[std::size_t(hour) % entries_.size()];
        if (!entry.filled || entry.hour != hour) entry = fill(hour);
        if (entry.exact) {
            local = fromLocalSeconds(utcSeconds + entry.offset);
            return true;
        }
        return byLocaltime(utcSeconds, local);
    }

private:
    struct Entry {
        bool filled = false;
        bool exact = false;
        std::int64_t hour = 0;
        long offset = 0;
    };

    // Rounds down for a positive b: second -1 belongs to hour -1, not hour 0. Without this, times
    // before 1970 would get a negative remainder.
    static std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0); }

    static DateTimeParts fromLocalSeconds(std::int64_t seconds) {
        DateTimeParts p;
        const std::int64_t days = floorDiv(seconds, 86400);
        const std::int64_t rest = seconds - days * 86400;
        civilFromDays(days, p.year, p.month, p.day);
        p.hour = int(rest / 3600);
        p.minute = int(rest / 60 % 60);
        p.second = int(rest % 60);
        return p;
    }

    static bool localtime(std::int64_t utcSeconds, std::tm& tm) {
        const std::time_t t = std::time_t(utcSeconds);
        return localtime_r(&t, &tm) != nullptr;
    }

    static DateTimeParts partsOf(const std::tm& tm) {
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
    }

    static bool byLocaltime(std::int64_t utcSeconds, DateTimeParts& local) {
        std::tm tm{};
        if (!localtime(utcSeconds, tm)) return false;
        local = partsOf(tm);
        return true;
    }

    static Entry fill(std::int64_t hour) {
        Entry entry;
        entry.filled = true;
        entry.hour = hour;
        const std::int64_t first = hour * 3600, last = first + 3599;
        std::tm a{}, b{};
        // The entry is returned filled but not exact, so later stamps of this hour skip the refill
        // and go straight to localtime_r.
        if (!localtime(first, a) || !localtime(last, b)) return entry;
        entry.offset = a.tm_gmtoff;
        entry.exact = a.tm_gmtoff == b.tm_gmtoff && fromLocalSeconds(first + a.tm_gmtoff) == partsOf(a) &&
                      fromLocalSeconds(last + b.tm_gmtoff) == partsOf(b);
        return entry;
    }

    // The zone as the C library last read it: TZ, and what tzset left behind.
    void checkZone() {
        const char* tz = std::getenv("TZ");
        // The abbreviations are compared as pointers, not as text. The test of tz comes first
        // because a null pointer must not reach the string comparison.
        const bool same = (tz != nullptr) == zoneSet_ && (!tz || zoneName_ == tz) &&
                          tzname[0] == zoneAbbrev_[0] && tzname[1] == zoneAbbrev_[1] &&
                          timezone == zoneOffset_ && daylight == zoneDaylight_;
        if (same) return;
        zoneSet_ = tz != nullptr;
        zoneName_ = tz ? tz : "";
        zoneAbbrev_[0] = tzname[0];
        zoneAbbrev_[1] = tzname[1];
        zoneOffset_ = timezone;
        zoneDaylight_ = daylight;
        entries_.fill(Entry{});
    }

    bool zoneSet_ = false;
    std::string zoneName_;
    const char* zoneAbbrev_[2] = {nullptr, nullptr};
    long zoneOffset_ = 0;
    int zoneDaylight_ = 0;
    std::array<Entry, 512> entries_{};
};
} // namespace

void AppendStampText(std::string& out, TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    // DecodeDateTime accepts up to 3 million days either way, while day 2958466 is already in year
    // 10000. Such years, and negative ones, do not fit the four digits of appendDigits.
    if (p.year < 0 || p.year > 9999) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                      p.minute, p.second);
        out += buf;
        return;
    }
    appendDigits(out, p.year, 4);
    out += '-';
    appendDigits(out, p.month, 2);
    out += '-';
    appendDigits(out, p.day, 2);
    out += ' ';
    appendDigits(out, p.hour, 2);
    out += ':';
    appendDigits(out, p.minute, 2);
    out += ':';
    appendDigits(out, p.second, 2);
}

std::string StampText(TDateTime value) {
    std::string text;
    text.reserve(19);
    AppendStampText(text, value);
    return text;
}

std::string StampText(TTimeLog stamp) { return StampText(TimeLogToDateTime(stamp)); }

TDateTime ServerStampToLocal(TTimeLog stamp) {
    PackedFields f = unpack(stamp.value);
    // Without a valid date there is no instant to shift between zones.
    if (!hasValidDate(stamp.value, f)) return TimeLogToDateTime(stamp);
    bool withTime = hasValidTime(stamp.value, f);
    // A missing or invalid time counts as midnight UTC, so a stamp with only a date can show the
    // evening before in zones west of Greenwich.
    std::int64_t utcSeconds = (daysFromCivil(f.year, unsigned(f.month), unsigned(f.day))) * 86400 +
                              (withTime ? f.hour * 3600 + f.minute * 60 + f.second : 0);
    // The cache has no lock, so each thread keeps its own.
    thread_local LocalOffsetCache offsets;
    DateTimeParts local;
    if (!offsets.toLocal(utcSeconds, local)) return TimeLogToDateTime(stamp);
    return EncodeDateTime(local);
}

void AppendServerStampText(std::string& out, TTimeLog stamp) {
    AppendStampText(out, ServerStampToLocal(stamp));
}

std::string ServerStampText(TTimeLog stamp) {
    std::string text;
    text.reserve(19);
    AppendServerStampText(text, stamp);
    return text;
}

} // namespace vantorly
