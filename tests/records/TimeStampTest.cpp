#include "Records.h"
#include "TimeStamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace vantorly;

namespace {

// Switches the zone of the whole process for one scope, since TZ is shared by all threads.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        const char* old = std::getenv("TZ");
        // The text is copied because the setenv below may invalidate the pointer that getenv
        // returned.
        saved_ = old ? old : "";
        setenv("TZ", zone, 1);
        // The C library takes over a changed TZ for certain only after tzset.
        tzset();
    }
    ~ZoneGuard() {
        setenv("TZ", saved_.c_str(), 1);
        tzset();
    }

private:
    std::string saved_;
};

TTimeLog stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return TimeLogFromParts({y, mo, d, h, mi, s, 0});
}

} // namespace

TEST(TimeLog, DecodesThePackedLayout) {
    // Seen on the wire: 135836303098 is 2024-02-29 23:59:58.
    EXPECT_EQ(StampText(TTimeLog{135836303098}), "2024-02-29 23:59:58");
    // Month and day are stored less one: 2024 << 26 | 1 << 22 | 28 << 17 | 23 << 12 | 59 << 6 | 58
    // gives this number.
    EXPECT_EQ(stamp(2024, 2, 29, 23, 59, 58).value, 135836303098);
    EXPECT_EQ(StampText(TTimeLog{0}), "1899-12-30 00:00:00");
}

TEST(TimeLog, DropsImpossibleDatesAndTimes) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    const std::int64_t date = stamp(2024, 5, 6).value;
    // Date and time are judged separately, and one bad part drops its whole half: 10:61 becomes
    // 00:00, not 10:00, while 30 February loses its date but keeps 08:00. As month and day are
    // stored less one, 12 << 22 means month 13 and 29 << 17 means day 30.
    const Case cases[] = {
        {date, "2024-05-06 00:00:00"},                          // low 17 bits zero: midnight
        {date | (25 << 12), "2024-05-06 00:00:00"},             // hour 25: time dropped
        {date | (10 << 12) | (61 << 6), "2024-05-06 00:00:00"}, // minute 61
        {date | (10 << 12) | 62, "2024-05-06 00:00:00"},        // second 62
        {(std::int64_t(2023) << 26) | (1 << 22) | (29 << 17) | (8 << 12),
         "1899-12-30 08:00:00"},                                          // 30 February
        {(std::int64_t(2024) << 26) | (12 << 22), "1899-12-30 00:00:00"}, // month 13
        {(1 << 26) - 1, "1899-12-30 00:00:00"},                           // year 0, time bits out of range
        {(10 << 12) | (30 << 6), "1899-12-30 10:30:00"},                  // year 0: date 0, time kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(StampText(TTimeLog{c.value}), c.text) << c.value;
}

// The server makes each change's stamp strictly later than the stored one by
// this step; a carry done on the packed bits alone would give second 60 or
// the 32nd of a month, which decode as no time or no date.
TEST(TimeLog, NextSecondCarriesThroughTheCalendar) {
    struct Case {
        TTimeLog from, to;
    };
    const Case cases[] = {
        {stamp(2024, 5, 6, 7, 8, 9), stamp(2024, 5, 6, 7, 8, 10)},
        {stamp(2024, 5, 6, 7, 8, 59), stamp(2024, 5, 6, 7, 9, 0)},     // the minute
        {stamp(2024, 5, 6, 7, 59, 59), stamp(2024, 5, 6, 8, 0, 0)},    // the hour
        {stamp(2024, 2, 28, 23, 59, 59), stamp(2024, 2, 29, 0, 0, 0)}, // a leap day
        {stamp(2023, 2, 28, 23, 59, 59), stamp(2023, 3, 1, 0, 0, 0)},  // no leap day
        {stamp(2024, 12, 31, 23, 59, 59), stamp(2025, 1, 1, 0, 0, 0)}, // the year
        {TTimeLog{0}, TTimeLog{1}},                                    // no date: still later
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeLogNextSecond(c.from), c.to) << StampText(c.from);
        EXPECT_GT(TimeLogNextSecond(c.from), c.from) << StampText(c.from);
    }
}

TEST(ServerStamp, IsShownInTheLocalZone) {
    // This zone is UTC+2 all year, so 23:30 on the leap day moves into March.
    ZoneGuard zone("Africa/Johannesburg");
    TOrmJob job;
    job.CreatedOn = stamp(2024, 2, 29, 23, 30, 0);
    // Midnight has no time bits set, yet it is shifted because the date part is there.
    job.EditedOn = stamp(2024, 2, 29, 0, 0, 0);
    EXPECT_EQ(job.CreatedOnText(), "2024-03-01 01:30:00");
    EXPECT_EQ(job.EditedOnText(), "2024-02-29 02:00:00");

    // The same instant reads the same on every record, stock included.
    TOrmStock stock;
    stock.CreatedOn = job.CreatedOn;
    EXPECT_EQ(stock.CreatedOnText(), "2024-03-01 01:30:00");
    TOrmUserLogs log;
    log.CreatedOn = job.CreatedOn;
    EXPECT_EQ(log.CreatedOnText(), "2024-03-01 01:30:00");

    // A stamp without a date part is not converted.
    stock.EditedOn = TTimeLog{0};
    EXPECT_EQ(stock.EditedOnText(), "1899-12-30 00:00:00");
    stock.EditedOn = TTimeLog{(10 << 12) | (30 << 6)};
    EXPECT_EQ(stock.EditedOnText(), "1899-12-30 10:30:00");
}

TEST(ServerStamp, FollowsDaylightSaving) {
    ZoneGuard zone("Europe/Berlin");
    TOrmClient client;
    client.CreatedOn = stamp(2024, 7, 15, 12, 0, 0); // summer: UTC+2
    client.EditedOn = stamp(2024, 1, 15, 12, 0, 0);  // winter: UTC+1
    EXPECT_EQ(client.CreatedOnText(), "2024-07-15 14:00:00");
    EXPECT_EQ(client.EditedOnText(), "2024-01-15 13:00:00");
    // The night the clocks go forward: 01:30 UTC is 03:30 summer time.
    client.CreatedOn = stamp(2024, 3, 31, 1, 30, 0);
    EXPECT_EQ(client.CreatedOnText(), "2024-03-31 03:30:00");
}

TEST(ClientDates, AreShownAsTheyAre) {
    ZoneGuard zone("Europe/Berlin");
    TOrmJobDoc doc;
    doc.FileDate = stamp(2024, 7, 15, 12, 0, 0);
    EXPECT_EQ(doc.FileDateText(), "2024-07-15 12:00:00");
    EXPECT_EQ(StampText(EncodeDateTime({2024, 5, 6, 7, 8, 9, 0})), "2024-05-06 07:08:09");
}

TEST(DateTime, EncodesAndDecodesTheCalendar) {
    const DateTimeParts cases[] = {
        {1899, 12, 30, 0, 0, 0, 0},  {1900, 1, 1, 0, 0, 0, 0},   {2024, 2, 29, 23, 59, 59, 0},
        {2000, 3, 1, 12, 0, 0, 500}, {1899, 12, 29, 6, 0, 0, 0}, {9999, 12, 31, 23, 59, 59, 999},
    };
    for (const auto& p : cases)
        EXPECT_EQ(DecodeDateTime(EncodeDateTime(p)), p) << p.year << "-" << p.month;
    EXPECT_DOUBLE_EQ(EncodeDateTime({1900, 1, 1, 12, 0, 0, 0}).value, 2.5);
    // Before day zero the time fraction still counts away from zero: day -1 and a quarter day give
    // -1.25, not -0.75.
    EXPECT_DOUBLE_EQ(EncodeDateTime({1899, 12, 29, 6, 0, 0, 0}).value, -1.25);
    // Rounding to the millisecond carries into the next day.
    EXPECT_EQ(StampText(TDateTime{1.0 - 1e-10}), "1899-12-31 00:00:00");
}

// The codec reaches fields through their offsets; they must be the members'.
TEST(FieldTables, OffsetsMatchTheMembers) {
    forEachRecordType([]<class R>() {
        R record;
        for (const FieldInfo& f : fieldsOf<R>())
            EXPECT_EQ(static_cast<void*>(reinterpret_cast<char*>(&record) + f.offset), f.address(&record))
                << RecordClassName<R> << "." << f.name;
        // An empty table would pass the loop above without checking anything.
        EXPECT_GT(fieldsOf<R>().size(), 5u);
    });
}
