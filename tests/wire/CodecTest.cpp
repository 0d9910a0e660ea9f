/*
 * Holds the JSON form of values, records and call envelopes to exact text in both directions. The
 * codec tests send a value through encode and compare the text, send text through decode and
 * compare the value, or match a fragment of the message that decodeError returns for refused text.
 * The envelope tests drive ResultReader, ArgsReader and ArrayWriter directly. Elements there are
 * taken by position, so reads must follow the order of the array, and a result reader is closed
 * with finish, which notices elements nobody read.
 */
#include "Call.h"
#include "Codec.h"
#include "Records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vantorly;
using namespace vantorly::wire;

namespace {
// The overload of write is chosen by the static type of v, so callers spell the type out:
// std::int64_t(-42) goes to the 64-bit form and std::string("...") to the text form.
template <class T> std::string encode(const T& v) {
    JsonWriter w;
    write(w, v);
    return w.take();
}

// The value is read over start, so a record field absent from the text keeps what start held;
// without a second argument that is the default value. expectEnd has to follow the read, because
// it judges what the value left behind.
template <class T> T decode(std::string text, T start = T{}) {
    JsonReader r(text);
    read(r, start);
    r.expectEnd("test");
    return start;
}

// Returns the message of the WireError, or an empty string when the text decodes. An empty string
// contains none of the expected fragments, so a text that is wrongly accepted fails the same find
// check as a wrong message. An exception of another type is not caught here and fails the test by
// itself.
template <class T> std::string decodeError(std::string text) {
    try {
        decode<T>(std::move(text));
        return "";
    } catch (const WireError& e) {
        return e.what();
    }
}
} // namespace

TEST(Codec, WritesScalarsAsTheFrameworkDoes) {
    EXPECT_EQ(encode(std::int64_t(3000000000)), "3000000000");
    EXPECT_EQ(encode(std::int64_t(-42)), "-42");
    EXPECT_EQ(encode(true), "true");
    // The slash and the UTF-8 letter pass unescaped, five control characters have short escapes,
    // and the others become four hex digits in upper case. The space after \x1F also ends that
    // escape in the C++ literal.
    EXPECT_EQ(encode(std::string("\"q\" \\ / \t\r\n\b\f\x01\x1F é")),
              "\"\\\"q\\\" \\\\ / \\t\\r\\n\\b\\f\\u0001\\u001F é\"");
    // Money is a 64-bit count of ten-thousandths: this text is raw -9223372036854775807, one above
    // the lowest 64-bit value. A double could not carry all these digits. Trailing zeros are not
    // written, hence plain 15 on the next line.
    EXPECT_EQ(encode(*Currency::parse("-922337203685477.5807")), "-922337203685477.5807");
    EXPECT_EQ(encode(*Currency::parse("15")), "15");
    // A set is written as the number its bits form: these two members give 1 + 4 = 5, and the full
    // job status set below gives 15.
    EXPECT_EQ(encode(TStockStatusSet{ssActive, ssObsolete}), "5");
    EXPECT_EQ(encode(TJobStatusSet::all()), "15");
    EXPECT_EQ(encode(stSerialized), "1");
    EXPECT_EQ(encode(TIDDynArray{}), "[]");
    EXPECT_EQ(encode(TIDDynArray{1, 2, 3}), "[1,2,3]");
    EXPECT_EQ(encode(TRawUtf8DynArray{"a", "b"}), "[\"a\",\"b\"]");
    // An empty blob is written as null, not as an empty string; reading accepts the empty string
    // as an empty blob too.
    EXPECT_EQ(encode(RawBlob{}), "null");
    // The length 16 is needed because the first byte is zero and would end a C string at once. The
    // literal is split after \x04 because the b of "binary" is a hex digit and would be taken into
    // the escape.
    EXPECT_EQ(encode(RawBlob{std::string("\x00PK\x03\x04"
                                         "binary\r\n\x1A\xFF\xFE",
                                         16)}),
              "\"AFBLAwRiaW5hcnkNChr//g==\"");
    EXPECT_EQ(encode(TTimeLog{135836303098}), "135836303098");
}

// Texts are escaped in 16-byte blocks: a byte that needs an escape (or one
// that must pass, such as 0x7F and UTF-8) at every place inside, across and
// after a block, in texts of every length around the block sizes.
TEST(Codec, TextEscapesAtEveryPositionOfALongerText) {
    // A plain byte-by-byte model of the escaping, against which the writer's block-wise result is
    // compared. It must stay independent of the writer, or both could be wrong in the same way.
    auto expected = [](const std::string& text) {
        std::string out = "\"";
        // Unsigned on purpose: where char is signed, a UTF-8 byte such as 0xC3 would be negative,
        // fall below 0x20 and be escaped.
        for (unsigned char c : text) {
            static constexpr char hex[] = "0123456789ABCDEF";
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20)
                    out += std::string("\\u00") + hex[c >> 4] + hex[c & 15];
                else
                    out += char(c);
            }
        }
        return out + "\"";
    };
    for (unsigned char special : {'"', '\\', '\x01', '\x1f', '\n', '\x7f', '\x80', '\xff', ' '})
        for (std::size_t len = 1; len <= 50; ++len)
            for (std::size_t at = 0; at < len; ++at) {
                std::string text(len, 'a');
                text[at] = char(special);
                // A second special byte goes to the mirrored place, except at every third
                // position, where a plain b goes there. With len 20, at 2 puts specials at 2 and
                // 17, one inside the first block and one after it; at 3 puts the special at 3 and
                // b at 16.
                text[len - 1 - (at % len)] = at % 3 ? char(special) : 'b';
                // ASSERT ends the test at the first difference; the loops build 11,475 texts, and
                // a broken escape would otherwise report a great many of them.
                ASSERT_EQ(encode(text), expected(text)) << int(special) << " " << len << " " << at;
            }
}

TEST(Codec, DoublesAreShortestExactTextOrNamedSpecials) {
    // The text is the shortest that reads back to the same double, so 0.1 stays short while the
    // neighbour of 0.3 needs 17 digits. In these cases 0.00000015 is still written in plain
    // digits, and 1e16 already has an exponent. JSON has no numbers for NaN and the infinities, so
    // they travel as strings.
    const std::pair<double, const char*> cases[] = {
        {40, "40"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {-2.25, "-2.25"},
        {123456.789, "123456.789"},
        {0.00000015, "0.00000015"},
        {1e300, "1E300"},
        {0.30000000000000004, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5E-324"},
        {1e16, "1E16"},
        {123456789012345678.0, "1.2345678901234568E17"},
        {std::numeric_limits<double>::quiet_NaN(), "\"NaN\""},
        {std::numeric_limits<double>::infinity(), "\"Infinity\""},
        {-std::numeric_limits<double>::infinity(), "\"-Infinity\""},
    };
    for (auto [value, text] : cases) {
        EXPECT_EQ(encode(value), text);
        double back = decode<double>(text);
        // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct round trip.
        if (std::isnan(value))
            EXPECT_TRUE(std::isnan(back));
        else
            EXPECT_EQ(back, value) << text; // reads back exactly
    }
    // A number inside quotes is read as well, although only the special values are written that
    // way.
    EXPECT_EQ(decode<double>("\"2.25\""), 2.25);
    EXPECT_EQ(decode<double>("1E300"), 1e300);
}

TEST(Codec, DateTimesAreIsoText) {
    // Day 0 is 1899-12-30. A time on that day is written without a date, midnight on another day
    // without a time, and the value 0, which is both, as an empty string.
    const std::pair<DateTimeParts, const char*> cases[] = {
        {{2024, 5, 6, 7, 8, 9, 0}, "\"2024-05-06T07:08:09\""},
        {{2024, 5, 6, 0, 0, 0, 0}, "\"2024-05-06\""},
        {{1899, 12, 30, 12, 0, 0, 0}, "\"T12:00:00\""},
        {{1899, 12, 30, 0, 0, 0, 0}, "\"\""},
    };
    for (const auto& [parts, text] : cases) {
        EXPECT_EQ(encode(EncodeDateTime(parts)), text);
        EXPECT_EQ(decode<TDateTime>(text), EncodeDateTime(parts)) << text;
    }
    // Forms that are read but never written. A zone suffix is accepted without shifting the time:
    // 07:08:09+02:00 stays 07:08:09. null gives the value 0.
    const std::pair<const char*, DateTimeParts> accepted[] = {
        {"\"2024-05-06 07:08:09\"", {2024, 5, 6, 7, 8, 9, 0}},
        {"\"20240506T070809\"", {2024, 5, 6, 7, 8, 9, 0}},
        {"\"2024-05-06T07:08:09.123Z\"", {2024, 5, 6, 7, 8, 9, 0}}, // the fraction is dropped
        {"\"2024-05-06T07:08:09+02:00\"", {2024, 5, 6, 7, 8, 9, 0}},
        {"\"2024-05-06T07:08\"", {2024, 5, 6, 7, 8, 0, 0}},
        {"null", {1899, 12, 30, 0, 0, 0, 0}},
    };
    for (const auto& [text, parts] : accepted)
        EXPECT_EQ(DecodeDateTime(decode<TDateTime>(text)), parts) << text;
    // A bare day number is refused although it would fit a TDateTime, so dates have one form on
    // the wire. The others fail on a day missing from the calendar, an hour above 23, plain words
    // and a stray character after the date.
    for (const char* bad :
         {"45000.5", "\"2024-02-30\"", "\"2024-05-06T25:00:00\"", "\"yesterday\"", "\"2024-05-06X\""})
        EXPECT_NE(decodeError<TDateTime>(bad), "") << bad;
}

// The text form is a fixed point: what is read is written so that it reads back
// as the same value and is then written the same way. A fraction of a second
// kept on reading but not written turned midnight plus a hundredth into
// "T00:00:00" text, which read back as midnight and was then written date-only.
TEST(Codec, DateTimeTextReadWriteReadIsAFixedPoint) {
    // The fraction is cut, not rounded: 23:59:59.9999 stays on its own day, and the last second of
    // year 9999 does not run over into a five-digit year.
    const std::pair<const char*, const char*> cases[] = {
        {"\"2024-01-13T00:00:00.01\"", "\"2024-01-13\""},
        {"\"2024-01-13T00:00:00.999\"", "\"2024-01-13\""},
        {"\"2024-01-13T07:08:09.5\"", "\"2024-01-13T07:08:09\""},
        {"\"2024-01-13T23:59:59.9999\"", "\"2024-01-13T23:59:59\""},
        {"\"T00:00:00.5\"", "\"\""},
        {"\"T12:00:00.25Z\"", "\"T12:00:00\""},
        {"\"1899-12-30T00:00:00.7\"", "\"\""},
        {"\"20240113T000000.01\"", "\"2024-01-13\""},
        {"\"0001-01-01T00:00:00.1\"", "\"0001-01-01\""},
        {"\"9999-12-31T23:59:59.999\"", "\"9999-12-31T23:59:59\""},
    };
    for (const auto& [text, written] : cases) {
        // Read, write, read, write: the second value must equal the first and the second text the
        // first text. The comparison of values is exact, so a fraction that survives the first
        // read shows up here even when both texts agree.
        const TDateTime first = decode<TDateTime>(text);
        const std::string out = encode(first);
        EXPECT_EQ(out, written) << text;
        const TDateTime second = decode<TDateTime>(out);
        EXPECT_EQ(second, first) << text;
        EXPECT_EQ(encode(second), out) << text;
    }
    // A value the server made itself, with milliseconds, is written to the
    // second; a value within the first millisecond of day 0 is written as 0.
    EXPECT_EQ(encode(EncodeDateTime({2024, 1, 13, 0, 0, 0, 10})), "\"2024-01-13\"");
    EXPECT_EQ(encode(EncodeDateTime({2024, 1, 13, 7, 8, 9, 999})), "\"2024-01-13T07:08:09\"");
    // 1e-9 of a day is about 0.086 ms.
    EXPECT_EQ(encode(TDateTime{1e-9}), "\"\"");
}

TEST(Codec, ScalarsReadStrictlyWithClearErrors) {
    EXPECT_EQ(decode<std::int64_t>("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(decode<std::int64_t>("\"5\""), 5);
    EXPECT_EQ(decode<bool>("1"), true);
    EXPECT_EQ(decode<bool>("\"false\""), false);
    // Decimals beyond the fourth are dropped: 1.23456 gives 12345, where rounding would give
    // 12346.
    EXPECT_EQ(decode<Currency>("1.23456").raw(), 12345);
    EXPECT_EQ(decode<Currency>("\"1.5\"").raw(), 15000);
    EXPECT_EQ(decode<TStockType>("\"stSerialized\""), stSerialized);
    // A set may also arrive as a list of member names, or as "*" for all members, here the three
    // bits 1 + 2 + 4 = 7.
    EXPECT_EQ(decode<TStockStatusSet>("[\"ssActive\",\"ssObsolete\"]").bits(), 5);
    EXPECT_EQ(decode<TStockStatusSet>("\"*\"").bits(), 7);
    EXPECT_EQ(decode<TIDDynArray>("null"), TIDDynArray{});
    // The three bytes ahead of the base64 are the UTF-8 form of U+FFF0, a marker the reader skips.
    // The literal is split because the A that follows would continue the hex escape, and the
    // expected bytes need an explicit length because they start with zero.
    EXPECT_EQ(decode<RawBlob>("\"\xEF\xBF\xB0"
                              "AAEC\"")
                  .bytes,
              std::string("\x00\x01\x02", 3));
    EXPECT_EQ(decode<RawBlob>("\"\"").bytes, "");

    // Each entry is decoded while the array is built. The limits are tested one step outside:
    // 9223372036854775808 is the 64-bit maximum plus one, and 16 is the first number above the
    // full job status set, 15. A value of the wrong JSON type, such as true for an integer, gets a
    // different message from text that fails to parse.
    const std::pair<std::string, std::string> errors[] = {
        {decodeError<std::int64_t>("9223372036854775808"), "64-bit integer"},
        {decodeError<std::int64_t>("1.5"), "64-bit integer"},
        {decodeError<std::int64_t>("\"abc\""), "64-bit integer"},
        {decodeError<std::int64_t>("true"), "expected an integer"},
        {decodeError<std::string>("12"), "expected a string"},
        {decodeError<bool>("2"), "expected a Boolean"},
        {decodeError<Currency>("1e30"), "within range"},
        {decodeError<double>("1e400"), "within range"},
        {decodeError<double>("\"lots\""), "within range"},
        {decodeError<TStockType>("3"), "out of range"},
        {decodeError<TJobStatusSet>("16"), "out of range"},
        {decodeError<TStockStatusSet>("[\"ssNothing\"]"), "unknown set member"},
        {decodeError<RawBlob>("\"not base64!\""), "invalid base64"},
        {decodeError<TRawUtf8DynArray>("[1]"), "expected a string"},
    };
    for (const auto& [error, fragment] : errors)
        EXPECT_NE(error.find(fragment), std::string::npos) << error;
}

TEST(Codec, RecordsTravelAsObjectsWithRowIdFirst) {
    TOrmBin bin;
    bin.ID = 7;
    bin.Bin = "A-01";
    bin.Location = "Front";
    bin.CreatedOn = TTimeLog{135836303098};
    bin.IsActive = true;
    const std::string text = encode(bin);
    EXPECT_EQ(
        text,
        "{\"RowID\":7,\"Bin\":\"A-01\",\"Location\":\"Front\",\"Notes\":\"\",\"CreatedOn\":135836303098,"
        "\"CreatedBy\":\"\",\"EditedOn\":0,\"EditedBy\":\"\",\"IsActive\":true}");
    // Comparing the re-encoded text covers all the fields at once, including those left at their
    // defaults, which are written too.
    TOrmBin back = decode<TOrmBin>(text);
    EXPECT_EQ(encode(back), text);
}

TEST(Codec, RecordsReadInAnyOrderAndCaseAndKeepMissingFields) {
    TOrmStock start;
    start.Notes = "kept";
    start.Descr = "old";
    // Keys match without regard to case, ID stands for RowID, and the values mix a quoted integer,
    // a member name and a quoted NaN. Notes is absent from the text and must keep the value from
    // start.
    TOrmStock s = decode<TOrmStock>(
        R"({"descr":"new","ID":"11","Status":"ssObsolete","LEVELCURR":"NaN","CostPrice":12.5})", start);
    EXPECT_EQ(s.ID, 11);
    EXPECT_EQ(s.Descr, "new");
    EXPECT_EQ(s.Notes, "kept");
    EXPECT_EQ(s.Status, ssObsolete);
    EXPECT_TRUE(std::isnan(s.LevelCurr));
    EXPECT_EQ(s.CostPrice.raw(), 125000);
    // null leaves the record as it was
    EXPECT_EQ(decode<TOrmStock>("null", start).Notes, "kept");
}

// Record enumerations may travel by name; each field knows only the names of
// its own enumeration, so another enumeration's name at the same ordinal is
// refused instead of being read as that ordinal.
TEST(Codec, EnumerationFieldsTakeOnlyTheirOwnNames) {
    EXPECT_EQ(decode<TOrmJob>(R"({"JobStatus":"jsInvoiced"})").JobStatus, jsInvoiced);
    // Member names match without regard to case, but the prefix belongs to the name: a bare
    // "Obsolete" is refused below.
    EXPECT_EQ(decode<TOrmJob>(R"({"JobStatus":"JSFINALISED"})").JobStatus, jsFinalised);
    EXPECT_EQ(decode<TOrmStock>(R"({"Status":"ssObsolete"})").Status, ssObsolete);
    EXPECT_EQ(decode<TOrmStock>(R"({"StockType":"stAll"})").StockType, stAll);
    // A quoted ordinal is accepted as the number itself.
    EXPECT_EQ(decode<TOrmStock>(R"({"StockType":"1"})").StockType, stSerialized);

    const std::pair<std::string, std::string> errors[] = {
        {decodeError<TOrmJob>(R"({"JobStatus":"ssObsolete"})"),
         "TOrmJob.JobStatus: unknown enumeration name"},
        {decodeError<TOrmJob>(R"({"JobStatus":"stSerialized"})"),
         "TOrmJob.JobStatus: unknown enumeration name"},
        {decodeError<TOrmStock>(R"({"Status":"jsInvoiced"})"), "TOrmStock.Status: unknown enumeration name"},
        {decodeError<TOrmStock>(R"({"Status":"stAll"})"), "TOrmStock.Status: unknown enumeration name"},
        {decodeError<TOrmStock>(R"({"StockType":"ssDiscontinued"})"),
         "TOrmStock.StockType: unknown enumeration name"},
        {decodeError<TOrmStock>(R"({"StockType":"jsActive"})"),
         "TOrmStock.StockType: unknown enumeration name"},
        {decodeError<TOrmStock>(R"({"Status":"Obsolete"})"), "TOrmStock.Status: unknown enumeration name"},
    };
    for (const auto& [error, fragment] : errors)
        EXPECT_NE(error.find(fragment), std::string::npos) << error;
}

TEST(Codec, RecordErrorsNameTheRecordAndField) {
    // An unknown key is reported against the record alone, a bad value against record and field,
    // joined by a dot. The fragments check that prefix, so a failure deep inside a list of records
    // still says which field was wrong.
    const std::pair<std::string, std::string> errors[] = {
        {decodeError<TOrmStock>(R"({"RowID":1,"ID_str":"1"})"), "TOrmStock: unknown key \"ID_str\""},
        {decodeError<TOrmStock>(R"({"Status":3})"), "TOrmStock.Status: enumeration ordinal 3 out of range"},
        {decodeError<TOrmJob>(R"({"JobStatus":-1})"), "TOrmJob.JobStatus"},
        {decodeError<TOrmJob>(R"({"JobLogged":45000})"), "TOrmJob.JobLogged: expected an ISO-8601"},
        {decodeError<TOrmJob>(R"({"VAT":"x"})"), "TOrmJob.VAT"},
        {decodeError<TOrmUser>(R"([])"), "expected a TOrmUser object"},
        {decodeError<TOrmUser>(R"({"UserName":"a")"), "truncated"},
        {decodeError<std::vector<TOrmBin>>(R"([{"Bin":"a"},{"Bin":1}])"), "TOrmBin.Bin: expected a string"},
    };
    for (const auto& [error, fragment] : errors)
        EXPECT_NE(error.find(fragment), std::string::npos) << error;
}

TEST(CallEnvelope, ResultArrayInOrder) {
    std::string body = R"({"result":[[{"RowID":1,"Bin":"A"}],true]})";
    ResultReader rr(body);
    // Two records are put in beforehand so that a reader that appends or overwrites in place would
    // leave more than one behind.
    TOrmBinObjArray bins{TOrmBin{}, TOrmBin{}};
    bool ok = false;
    rr.read(bins, "Data");
    rr.read(ok, "Result");
    rr.finish();
    ASSERT_EQ(bins.size(), 1u); // the array starts empty: nothing left over from before
    EXPECT_EQ(bins[0].Bin, "A");
    EXPECT_TRUE(ok);

    // Members ahead of "result" are passed over; the element read is 5, not the 3 of the outer id.
    std::string withId = R"({"id":3,"result":[5]})";
    ResultReader r2(withId);
    std::int64_t id = 0;
    r2.read(id, "Result");
    r2.finish();
    EXPECT_EQ(id, 5);
}

// Another program may write money with many trailing digits; the answer must
// still decode, whether the field comes in order (fast path), out of order or
// as a string.
TEST(CallEnvelope, LongCurrencyNumbersInAnAnswerDecode) {
    // All four spell 14.5, raw 145000: trailing zeros in and out of field order, a string with
    // leading zeros and a nonzero digit far beyond the fourth decimal, and 1.45e24 scaled down by
    // e-23. The element true after the record shows that the reader stopped at the right place
    // behind the long number.
    const char* answers[] = {
        R"({"result":[{"RowID":3,"AccNo":"A1","VAT":14.50000000000000000000},true]})",
        R"({"result":[{"RowID":3,"VAT":14.50000000000000000000,"AccNo":"A1"},true]})",
        R"({"result":[{"RowID":3,"AccNo":"A1","VAT":"0000000000000000000000014.5000000000000000000009"},true]})",
        R"({"result":[{"RowID":3,"AccNo":"A1","VAT":1450000000000000000000000e-23},true]})",
    };
    for (const char* answer : answers) {
        std::string body = answer;
        TOrmJob job;
        bool ok = false;
        try {
            ResultReader rr(body);
            rr.read(job, "Data");
            rr.read(ok, "Result");
            rr.finish();
        } catch (const WireError& e) {
            ADD_FAILURE() << answer << ": " << e.what();
            // The remaining answers are still tried, and the checks below are skipped for a record
            // that was only partly read.
            continue;
        }
        EXPECT_EQ(job.VAT.raw(), 145000) << answer;
        EXPECT_EQ(job.AccNo, "A1") << answer;
        EXPECT_TRUE(ok);
    }
    // The value itself is too large here: the whole part 1e15 exceeds the limit of about 9.22e14.
    // Tolerating long runs of digits must not let it through, and the error still names the field.
    EXPECT_NE(decodeError<TOrmJob>(R"({"VAT":1000000000000000.00000000000000000000})").find("TOrmJob.VAT"),
              std::string::npos);
}

// A framework server may answer in its extended JSON (bare keys); the
// client's answer reader must read the records the same way, in and out of
// the declared key order.
TEST(CallEnvelope, AnswersMayHaveBareKeys) {
    // The first record has its keys in declared order; the second has them out of order, in other
    // case, with blanks around a colon and with one key quoted. Both must give the same kind of
    // record.
    std::string body = R"({result:[[{RowID:1,Bin:"A",Location:"Front",IsActive:true},)"
                       R"({isactive:false, RowID : 2 ,"Notes":"n",bin:"B"}],true]})";
    ResultReader rr(body);
    TOrmBinObjArray bins;
    bool ok = false;
    rr.read(bins, "Data");
    rr.read(ok, "Result");
    rr.finish();
    ASSERT_EQ(bins.size(), 2u);
    EXPECT_EQ(bins[0].ID, 1);
    EXPECT_EQ(bins[0].Bin, "A");
    EXPECT_EQ(bins[0].Location, "Front");
    EXPECT_TRUE(bins[0].IsActive);
    EXPECT_EQ(bins[1].ID, 2);
    EXPECT_EQ(bins[1].Bin, "B");
    EXPECT_EQ(bins[1].Notes, "n");
    EXPECT_FALSE(bins[1].IsActive);
    EXPECT_TRUE(ok);

    // A bare key that merely starts with the expected field's name is another key.
    std::string prefixed = R"({result:[{RowID:1,Bin2:"A"},true]})";
    ResultReader r2(prefixed);
    TOrmBin bin;
    try {
        // Matching only the length of the expected name would take Bin2 for Bin, so reaching the
        // next line is the failure.
        r2.read(bin, "Data");
        ADD_FAILURE() << "Bin2 was read as Bin: \"" << bin.Bin << "\"";
    } catch (const WireError& e) {
        EXPECT_NE(std::string(e.what()).find("unknown key \"Bin2\""), std::string::npos) << e.what();
    }
}

// The server reads requests strictly: a bare key is refused there.
TEST(CallEnvelope, RequestsMustQuoteTheirKeys) {
    // A request is the bare array of arguments, without the "result" object around it.
    std::string body = R"([{RowID:0,Bin:"A-01"}])";
    ArgsReader in(body);
    TOrmBin bin;
    try {
        in.read(bin, "Data");
        FAIL() << "a request with a bare key was accepted";
    } catch (const ParamError& e) {
        // The name is the one passed to read, so the caller learns which parameter was refused.
        EXPECT_EQ(e.paramName, "Data");
        EXPECT_NE(std::string(e.what()).find("quoted key"), std::string::npos) << e.what();
    }
}

// No text of a request may hold U+0000 (PostgreSQL cannot store it, so the
// engines would differ): a text parameter, a text field of a record and an
// element of a text list are refused by name; bytes in a blob are bytes.
TEST(CallEnvelope, RequestTextsRefuseTheNulCharacter) {
    // The type of value decides what is read, and the result is the parameter and type named by
    // NulInText, or an empty string when the text is accepted. Another exception passes through
    // and fails the test.
    auto refusal = [](std::string body, auto value) -> std::string {
        ArgsReader in(body);
        try {
            in.read(value, "P");
            return "";
        } catch (const NulInText& e) {
            return e.paramName + " " + e.typeName;
        }
    };
    EXPECT_EQ(refusal(R"(["ad\u0000min"])", std::string()), "P RawUtf8");
    EXPECT_EQ(refusal(R"([{"Bin":"A-01","Notes":"x\u0000"}])", TOrmBin()), "P TOrmBin");
    EXPECT_EQ(refusal(R"([["a","\u0000"]])", TRawUtf8DynArray()), "P TRawUtf8DynArray");
    // The type reported is that of the whole parameter, not of the record in which the character
    // was found.
    EXPECT_EQ(refusal(R"([[{"JobID":1},{"Notes":"\u0000"}]])", TOrmJobItemObjArray()), "P TOrmJobItemObjArray");
    // Other control characters are allowed; only U+0000 is refused.
    EXPECT_EQ(refusal(R"(["a\u0001\t"])", std::string()), "");
    EXPECT_EQ(refusal(R"([{"Bin":"A-01"}])", TOrmBin()), "");
    EXPECT_EQ(refusal(R"(["AAAA"])", RawBlob()), "") << "three zero bytes of a document";
}

TEST(CallEnvelope, BadAnswersRaiseClearErrors) {
    // Runs the whole sequence of constructor, one read and finish, and returns the first error's
    // message, or an empty string when the answer is accepted.
    auto failure = [](std::string body) -> std::string {
        try {
            ResultReader rr(body);
            bool ok;
            rr.read(ok, "Result");
            rr.finish();
            return "";
        } catch (const WireError& e) {
            return e.what();
        }
    };
    EXPECT_NE(failure(R"({"foo":1})").find("expected {\"result\""), std::string::npos);
    EXPECT_NE(failure(R"({"result":[]})").find("no element for Result"), std::string::npos);
    // The 1 is a valid Boolean, so the read succeeds and the left-over 2 is what raises the error.
    EXPECT_NE(failure(R"({"result":[1,2]})").find("more result elements"), std::string::npos);
    EXPECT_NE(failure(R"({"result":["yes"]})").find("failed parsing Result: Boolean"), std::string::npos);
    EXPECT_NE(failure(R"({"result":[true)").find("truncated"), std::string::npos);
    EXPECT_NE(failure("").find("empty"), std::string::npos);
}

TEST(CallEnvelope, ArgumentsAndMissingParameters) {
    ArrayWriter w;
    w.add(std::int64_t(5));
    w.add(std::string("admin"));
    EXPECT_EQ(w.finishArray(), "[5,\"admin\"]");

    // One element for two parameters: the first read uses it up, and the second finds the array at
    // its end.
    std::string body = "[1]";
    ArgsReader in(body);
    std::int64_t id = 0;
    std::string usr;
    in.read(id, "aID");
    try {
        in.read(usr, "Usr");
        FAIL() << "a missing parameter must be refused";
    } catch (const ParamError& e) {
        EXPECT_EQ(e.paramName, "Usr");
        // The type is given by its wire name, RawUtf8, not as the C++ std::string it is read into.
        EXPECT_EQ(e.typeName, "RawUtf8");
        // rfind from position 0 tests that the message starts with this text; what follows it is
        // left open.
        EXPECT_EQ(std::string(e.what()).rfind("failed parsing Usr: RawUtf8 from input JSON", 0), 0u);
    }
}
