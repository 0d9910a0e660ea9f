#pragma once
// The two date-time forms of the records:
//  - TDateTime: days since 1899-12-30, the fraction being the time of day, 0 = not set;
//  - TTimeLog (and TCreateTime, TModTime): a packed 64-bit date-time, seconds in
//    bits 0-5, minutes 6-11, hours 12-16, day-1 17-21, month-1 22-25, year 26 and up.
// The server stamps CreatedOn and EditedOn in UTC; the display converts them to
// the user's local time zone.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace vantorly {

struct TDateTime {
    double value = 0;
    friend constexpr auto operator<=>(TDateTime, TDateTime) = default;
};

struct TTimeLog {
    std::int64_t value = 0;
    friend constexpr auto operator<=>(TTimeLog, TTimeLog) = default;
};
using TCreateTime = TTimeLog;
using TModTime = TTimeLog;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    friend constexpr bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

bool IsValidDate(int year, int month, int day);

// Calendar <-> TDateTime. DecodeDateTime rounds to the nearest millisecond.
TDateTime EncodeDateTime(const DateTimeParts& parts);
DateTimeParts DecodeDateTime(TDateTime value);

// Packed stamp -> TDateTime by the two-step rule: the date part is 0 for year 0
// or an impossible date; the time is added only when the low 17 bits are not
// all zero and hours, minutes and seconds are in range.
TDateTime TimeLogToDateTime(TTimeLog stamp);
TTimeLog TimeLogFromParts(const DateTimeParts& parts);
TTimeLog TimeLogFromDateTime(TDateTime value);
TTimeLog TimeLogNowUtc();
// The stamp one second later (across minutes, days, months and years). A
// stamp that is no calendar date gets the next packed value, which still
// compares later.
TTimeLog TimeLogNextSecond(TTimeLog stamp);

// Local wall-clock time now, as the server writes its workflow dates.
TDateTime DateTimeNowLocal();

// "YYYY-MM-DD hh:nn:ss".
std::string StampText(TDateTime value);
std::string StampText(TTimeLog stamp);
void AppendStampText(std::string& out, TDateTime value);

// A server stamp (UTC) as local time; a stamp whose date part decodes to 0 is
// shown unconverted. Uses the process time zone (TZ).
TDateTime ServerStampToLocal(TTimeLog stamp);
std::string ServerStampText(TTimeLog stamp);
void AppendServerStampText(std::string& out, TTimeLog stamp);

} // namespace vantorly
