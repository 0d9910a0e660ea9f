/*
 * Converts between C++ values and their JSON text, in both directions. The scalar helpers turn
 * doubles and date-times into characters in a caller's buffer and parse them back strictly; the
 * write overloads pass such text to a JsonWriter, and the read overloads take tokens from a
 * JsonReader. Records go through a FieldInfo table: writeRecord hands its fields to the
 * writeRecordFrom template, while readRecord matches keys to table entries and lets readField
 * store each value by its kind. Input that does not fit ends in JsonReader::fail, and readRecord
 * puts the class and field name in front of errors from a field's value. A reader holds one
 * current token, so its text is used before the next token is fetched.
 */
#include "Codec.h"

#include "Base64.h"
#include "BufferPool.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantorly::wire {

namespace {

// Must run while the refused token is still the current one, because the excerpt comes from
// r.text(). Only strings and numbers are quoted, cut to 40 characters so that a huge value does
// not fill the error text. Being noreturn, it relies on fail throwing; callers have no return
// after it.
[[noreturn]] void mismatch(JsonReader& r, std::string_view expected, JsonToken found) {
    std::string what = "expected " + std::string(expected) + ", found " + std::string(tokenName(found));
    if (found == JsonToken::String || found == JsonToken::Number) {
        std::string_view t = r.text().substr(0, 40);
        what += " \"" + std::string(t) + (r.text().size() > 40 ? "...\"" : "\"");
    }
    r.fail(what);
}

// Folds only the ASCII letters a to z, so bytes of multi-byte UTF-8 characters must match exactly.
// That is enough for field and enumeration names.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Returns -1 when the range runs past the end or holds a non-digit, so callers may pass a position
// beyond the text without checking first. With "2024-05", position 5 and count 2 it gives 5.
int digitsAt(std::string_view s, std::size_t pos, std::size_t count) {
    if (pos + count > s.size()) return -1;
    int v = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Reads "hh:mm[:ss][.fff]" or "hhmm[ss]" followed by an optional zone, which is ignored.
bool parseTime(std::string_view s, std::size_t pos, DateTimeParts& p) {
    // The separator after the hour decides the form for the rest: with a colon the seconds need
    // one too, without it they must follow as bare digits. A short text is harmless here, since
    // digitsAt reports -1 and the character tests check pos first.
    p.hour = digitsAt(s, pos, 2);
    pos += 2;
    bool colons = pos < s.size() && s[pos] == ':';
    if (colons) ++pos;
    p.minute = digitsAt(s, pos, 2);
    pos += 2;
    if (p.hour < 0 || p.minute < 0) return false;
    p.second = 0;
    // Mixed forms fail at the end: in "07:0809" the minute is 08, no colon follows, so "09" is
    // left over and the final length check refuses it.
    if (pos < s.size() && ((colons && s[pos] == ':') || (!colons && s[pos] >= '0' && s[pos] <= '9'))) {
        if (colons) ++pos;
        p.second = digitsAt(s, pos, 2);
        pos += 2;
        if (p.second < 0) return false;
    }
    // The protocol's date text carries whole seconds: a fraction is read past
    // and dropped, so that what is read is exactly what is written back.
    p.millisecond = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
            ++pos;
        // A point needs at least one digit after it, so "07:08:09." is refused.
        if (pos == start) return false;
    }
    // The zone is checked for shape but does not shift the time: "07:08:09+02:00" gives the same
    // parts as "07:08:09Z".
    if (pos < s.size() && s[pos] == 'Z')
        ++pos;
    else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        ++pos;
        if (digitsAt(s, pos, 2) < 0) return false;
        pos += 2;
        if (pos < s.size() && s[pos] == ':') ++pos;
        if (pos < s.size()) {
            if (digitsAt(s, pos, 2) < 0) return false;
            pos += 2;
        }
    }
    // Requiring the whole text to be used up rejects trailing characters. Seconds stop at 59, so a
    // leap second written as 60 is refused.
    return pos == s.size() && p.hour < 24 && p.minute < 60 && p.second < 60;
}

// The caller must choose T to fit f.kind, for example std::string for Text and std::uint8_t for
// Enum; the switches in readFieldFast and readField hold that pairing.
template <class T> T& at(const FieldInfo& f, void* record) { return f.ref<T>(record); }
template <class T> const T& at(const FieldInfo& f, const void* record) { return f.ref<T>(record); }

} // namespace

// ---- scalar texts -------------------------------------------------------

std::size_t doubleToChars(double value, char* out) {
    auto put = [&](std::string_view t) {
        std::memcpy(out, t.data(), t.size());
        return t.size();
    };
    if (std::isnan(value)) return put("NaN");
    if (std::isinf(value)) return put(value < 0 ? "-Infinity" : "Infinity");
    // Shortest round-trip digits and exponent, then laid out as the framework
    // does: plain decimals for moderate exponents, else "<d.ddd>E<exp>".
    char sci[40];
    // Without a precision, to_chars gives the fewest digits that read back to the same double.
    // 1234.5 becomes "1.2345e+03", from which the digits "12345" and the exponent 3 are taken.
    auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char* e = static_cast<const char*>(std::memchr(sci, 'e', std::size_t(res.ptr - sci)));
    int exponent = 0;
    // from_chars does not accept a leading plus, so it is stepped over; a minus is left for it to
    // read.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), res.ptr, exponent);
    bool negative = sci[0] == '-';
    // A double needs at most 17 significant digits, so 24 places are enough.
    char digits[24];
    std::size_t nd = 0;
    for (const char* p = sci + (negative ? 1 : 0); p < e; ++p)
        if (*p != '.') digits[nd++] = *p;
    std::size_t len = 0;
    if (negative) out[len++] = '-';
    // Plain decimals cover exponents -9 to 15: 1e15 is written with all its zeros, 1e16 as "1E16".
    if (exponent >= -9 && exponent < 16) {
        // For 0.00000015 the digits are "15" and the exponent is -7, so six zeros go between the
        // point and the digits.
        if (exponent < 0) {
            out[len++] = '0';
            out[len++] = '.';
            for (int i = 0; i < -exponent - 1; ++i)
                out[len++] = '0';
            std::memcpy(out + len, digits, nd);
            len += nd;
        } else if (std::size_t(exponent) + 1 >= nd) {
            std::memcpy(out + len, digits, nd);
            len += nd;
            for (std::size_t i = nd; i < std::size_t(exponent) + 1; ++i)
                out[len++] = '0';
        } else {
            // The point goes after exponent + 1 digits: "12345" with exponent 3 is split into
            // "1234" and "5".
            std::size_t whole = std::size_t(exponent) + 1;
            std::memcpy(out + len, digits, whole);
            len += whole;
            out[len++] = '.';
            std::memcpy(out + len, digits + whole, nd - whole);
            len += nd - whole;
        }
    } else {
        out[len++] = digits[0];
        if (nd > 1) {
            out[len++] = '.';
            std::memcpy(out + len, digits + 1, nd - 1);
            len += nd - 1;
        }
        out[len++] = 'E';
        auto r = std::to_chars(out + len, out + 40, exponent);
        len = std::size_t(r.ptr - out);
    }
    return len;
}

std::string doubleText(double value) {
    char buf[48];
    return std::string(buf, doubleToChars(value, buf));
}

// The three names are matched in exactly the spelling doubleToChars writes. Other text must be
// consumed to its last character, and a number too large for a double, such as "1e999", gives
// nullopt instead of infinity.
std::optional<double> parseDouble(std::string_view text) {
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity" || text == "+Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
    double v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// Accepts whole decimal integers only: "1.0", "1e3", "+5", text with spaces and values beyond 64
// bits give nullopt.
std::optional<std::int64_t> parseInt64(std::string_view text) {
    std::int64_t v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

namespace {
// Pads with a leading zero and keeps just the last two decimal digits, so v must be 0 to 99 to be
// shown in full. Returns the position after them for chaining.
char* twoDigits(char* p, int v) {
    *p++ = char('0' + v / 10 % 10);
    *p++ = char('0' + v % 10);
    return p;
}
char* fourDigits(char* p, int v) {
    p = twoDigits(p, v / 100);
    return twoDigits(p, v % 100);
}
} // namespace

// Returns 0 for no text at all. The longest form, "2024-05-06T07:08:09", has 19 characters and no
// terminating zero.
std::size_t dateTimeToChars(TDateTime value, char* out) {
    if (value.value == 0) return 0;
    // Written to the second: milliseconds are not part of the text, so they do
    // not decide between the date-only and the full form either.
    DateTimeParts d = DecodeDateTime(value);
    const bool noTime = d.hour == 0 && d.minute == 0 && d.second == 0;
    // 1899-12-30 is day 0 of TDateTime, so a value on that day is a bare time and is written
    // without a date, as "T12:00:00".
    const bool noDate = d.year == 1899 && d.month == 12 && d.day == 30;
    if (noDate && noTime) return 0; // reads back as 0, which is ""
    char* p = out;
    if (!noDate || noTime) {
        p = fourDigits(p, d.year);
        *p++ = '-';
        p = twoDigits(p, d.month);
        *p++ = '-';
        p = twoDigits(p, d.day);
    }
    if (!noTime) {
        *p++ = 'T';
        p = twoDigits(p, d.hour);
        *p++ = ':';
        p = twoDigits(p, d.minute);
        *p++ = ':';
        p = twoDigits(p, d.second);
    }
    return std::size_t(p - out);
}

std::string dateTimeText(TDateTime value) {
    char buf[24];
    return std::string(buf, dateTimeToChars(value, buf));
}

// Empty text means 0, matching dateTimeToChars. A text starting with 'T' skips the date block and
// keeps the default date parts of DateTimeParts.
std::optional<TDateTime> parseDateTime(std::string_view s) {
    if (s.empty()) return TDateTime{0};
    DateTimeParts p;
    std::size_t pos = 0;
    if (s[0] != 'T') {
        p.year = digitsAt(s, 0, 4);
        pos = 4;
        // The first dash decides between "2024-05-06" and "20240506"; after it, the second dash is
        // required.
        bool dashes = pos < s.size() && s[pos] == '-';
        if (dashes) ++pos;
        p.month = digitsAt(s, pos, 2);
        pos += 2;
        if (dashes) {
            if (pos >= s.size() || s[pos] != '-') return std::nullopt;
            ++pos;
        }
        p.day = digitsAt(s, pos, 2);
        pos += 2;
        // A part that was not numeric arrives here as -1, so this check must refuse negative
        // values. It also has to come before s[pos] is read, because pos may lie past the end when
        // digits were missing.
        if (!IsValidDate(p.year, p.month, p.day)) return std::nullopt;
        if (pos == s.size()) return EncodeDateTime(p);
        if (s[pos] != 'T' && s[pos] != ' ') return std::nullopt;
    }
    if (!parseTime(s, pos + 1, p)) return std::nullopt;
    return EncodeDateTime(p);
}

// ---- writing ------------------------------------------------------------

void write(JsonWriter& w, bool value) { w.boolean(value); }
void write(JsonWriter& w, std::int64_t value) { w.int64(value); }
void write(JsonWriter& w, const std::string& value) { w.string(value); }
void write(JsonWriter& w, Currency value) {
    char buf[32];
    w.raw(std::string_view(buf, value.toChars(buf)));
}
void write(JsonWriter& w, double value) {
    char buf[48];
    std::string_view text(buf, doubleToChars(value, buf));
    // JSON has no number form for NaN and the infinities, so they go out as strings; the double
    // reader accepts strings for the same reason.
    if (std::isfinite(value))
        w.raw(text);
    else
        w.string(text);
}
void write(JsonWriter& w, TDateTime value) { w.string(dateTimeText(value)); }
void write(JsonWriter& w, TTimeLog value) { w.int64(value.value); }
void write(JsonWriter& w, const TIDDynArray& value) {
    w.startArray();
    for (TID id : value)
        w.int64(id);
    w.endArray();
}
void write(JsonWriter& w, const TRawUtf8DynArray& value) {
    w.startArray();
    for (const std::string& s : value)
        w.string(s);
    w.endArray();
}
void write(JsonWriter& w, const RawBlob& value) {
    // An empty blob is written as null, and the reader turns null back into an empty blob.
    if (value.bytes.empty()) {
        w.null();
        return;
    }
    // Base64 needs no escaping: straight into the buffer.
    w.beginValue();
    // The two extra bytes hold the quotes. The space is requested for the full encoded size up
    // front, and rawEnd then tells the writer where the text really ended.
    char* p = w.rawBegin(base64EncodedSize(value.bytes.size()) + 2);
    *p++ = '"';
    p = base64EncodeTo(p, value.bytes);
    *p++ = '"';
    w.rawEnd(p);
}
// The content goes out as it is, without a check, so it must already be one complete JSON value or
// the surrounding document breaks.
void write(JsonWriter& w, const RawJson& value) {
    if (value.json.empty())
        w.null();
    else
        w.raw(value.json);
}

namespace {
// The fields of a record in memory, for writeRecordFrom.
struct MemoryFields {
    // Borrowed, not owned: the record must outlive this object and stay unchanged while its fields
    // are written, since text() returns a view into the record's own string.
    const void* record;
    std::string_view text(std::size_t, const FieldInfo& f) const { return at<std::string>(f, record); }
    std::int64_t int64(std::size_t, const FieldInfo& f) const { return at<std::int64_t>(f, record); }
    bool boolean(std::size_t, const FieldInfo& f) const { return at<bool>(f, record); }
    Currency currency(std::size_t, const FieldInfo& f) const { return at<Currency>(f, record); }
    double real(std::size_t, const FieldInfo& f) const { return at<double>(f, record); }
    TDateTime dateTime(std::size_t, const FieldInfo& f) const { return at<TDateTime>(f, record); }
    TTimeLog timeLog(std::size_t, const FieldInfo& f) const { return at<TTimeLog>(f, record); }
    std::uint8_t ordinal(std::size_t, const FieldInfo& f) const { return at<std::uint8_t>(f, record); }
};
} // namespace

void writeRecord(JsonWriter& w, TID id, const void* record, std::span<const FieldInfo> fields) {
    MemoryFields src{record};
    writeRecordFrom(w, id, fields, src);
}

// ---- reading ------------------------------------------------------------

void read(JsonReader& r, bool& value) {
    JsonToken t = r.next();
    switch (t) {
    case JsonToken::True:
        value = true;
        return;
    case JsonToken::False:
    case JsonToken::Null:
        value = false;
        return;
    case JsonToken::Number:
        if (r.text() == "0" || r.text() == "1") {
            value = r.text() == "1";
            return;
        }
        break;
    case JsonToken::String:
        if (r.text() == "true" || r.text() == "false") {
            value = r.text() == "true";
            return;
        }
        break;
    default:
        break;
    }
    mismatch(r, "a Boolean", t);
}

// Quoted integers are accepted as well as bare ones, and null gives 0. The two messages tell a
// value of the right token type that does not fit from a token of the wrong type.
void read(JsonReader& r, std::int64_t& value) {
    JsonToken t = r.next();
    if (t == JsonToken::Null) {
        value = 0;
        return;
    }
    if (t == JsonToken::Number || t == JsonToken::String) {
        if (auto v = parseInt64(r.text())) {
            value = *v;
            return;
        }
        mismatch(r, "a 64-bit integer", t);
    }
    mismatch(r, "an integer", t);
}

void read(JsonReader& r, std::string& value) {
    JsonToken t = r.next();
    if (t == JsonToken::String)
        value.assign(r.text());
    else if (t == JsonToken::Null)
        value.clear();
    else
        mismatch(r, "a string", t);
}

void read(JsonReader& r, Currency& value) {
    JsonToken t = r.next();
    if (t == JsonToken::Null) {
        value = Currency{};
        return;
    }
    if (t == JsonToken::Number || t == JsonToken::String) {
        if (auto v = Currency::parse(r.text())) {
            value = *v;
            return;
        }
        mismatch(r, "a Currency amount within range", t);
    }
    mismatch(r, "a Currency amount", t);
}

void read(JsonReader& r, double& value) {
    JsonToken t = r.next();
    if (t == JsonToken::Null) {
        value = 0;
        return;
    }
    if (t == JsonToken::Number || t == JsonToken::String) {
        if (auto v = parseDouble(r.text())) {
            value = *v;
            return;
        }
        mismatch(r, "a Double within range", t);
    }
    mismatch(r, "a Double", t);
}

// Numbers are refused even though a TDateTime holds one, because the wire form is text. Null and
// the empty string both give 0.
void read(JsonReader& r, TDateTime& value) {
    JsonToken t = r.next();
    if (t == JsonToken::Null) {
        value = TDateTime{0};
        return;
    }
    if (t == JsonToken::String) {
        if (auto v = parseDateTime(r.text())) {
            value = *v;
            return;
        }
        mismatch(r, "an ISO-8601 date-time", t);
    }
    mismatch(r, "an ISO-8601 date-time text", t);
}

void read(JsonReader& r, TTimeLog& value) { read(r, value.value); }

// Replaces the former content; null gives an empty list. The loop only peeks at the closing
// bracket, so the last next() has to consume it. Elements follow the integer rules, so a null
// element becomes 0.
void read(JsonReader& r, TIDDynArray& value) {
    value.clear();
    JsonToken t = r.next();
    if (t == JsonToken::Null) return;
    if (t != JsonToken::StartArray) mismatch(r, "an array of IDs", t);
    while (r.peek() != JsonToken::EndArray)
        read(r, value.emplace_back());
    r.next();
}

void read(JsonReader& r, TRawUtf8DynArray& value) {
    value.clear();
    JsonToken t = r.next();
    if (t == JsonToken::Null) return;
    if (t != JsonToken::StartArray) mismatch(r, "an array of strings", t);
    while (r.peek() != JsonToken::EndArray) {
        JsonToken e = r.next();
        // Stricter than the string reader: a null element is an error here, not an empty string.
        if (e != JsonToken::String) mismatch(r, "a string", e);
        value.emplace_back(r.text());
    }
    r.next();
}

void read(JsonReader& r, RawBlob& value) {
    JsonToken t = r.next();
    if (t == JsonToken::Null) {
        value.bytes.clear();
        return;
    }
    if (t != JsonToken::String) mismatch(r, "a base64 string", t);
    std::string_view text = r.text();
    // The framework's blob marker U+FFF0 may precede the base64 text.
    static constexpr std::string_view Magic = "\xEF\xBF\xB0";
    if (text.substr(0, Magic.size()) == Magic) text.remove_prefix(Magic.size());
    // A large document goes into a warm buffer of the pool.
    if (const std::size_t size = text.size() / 4 * 3;
        size >= process::PooledBufferMin && value.bytes.capacity() < size) {
        process::GiveBuffer(std::move(value.bytes));
        value.bytes = process::TakeBuffer(size);
    }
    if (!base64DecodeInto(text, value.bytes)) {
        // Drops whatever was decoded before the bad character, so no partial blob is left behind
        // when fail throws.
        value.bytes.clear();
        r.fail("expected base64 content, found invalid base64 text");
    }
}

// Copies exactly one value, token by token, and stops when the nesting depth is back at 0. A
// scalar ends after the first pass; {"a":[1]} takes the depth through 1, 2, 1 and 0.
void read(JsonReader& r, RawJson& value) {
    // The value is copied through a writer; the content stays the same JSON.
    JsonWriter w;
    int depth = 0;
    do {
        JsonToken t = r.next();
        switch (t) {
        case JsonToken::Null:
            w.null();
            break;
        case JsonToken::True:
            w.boolean(true);
            break;
        case JsonToken::False:
            w.boolean(false);
            break;
        case JsonToken::Number:
            // The number's text is copied without converting it, so long integers and decimals
            // lose no digits.
            w.raw(r.text());
            break;
        case JsonToken::String:
            w.string(r.text());
            break;
        case JsonToken::Key:
            w.key(r.text());
            break;
        case JsonToken::StartObject:
            w.startObject();
            ++depth;
            break;
        case JsonToken::StartArray:
            w.startArray();
            ++depth;
            break;
        case JsonToken::EndObject:
            w.endObject();
            --depth;
            break;
        case JsonToken::EndArray:
            w.endArray();
            --depth;
            break;
        case JsonToken::End:
            r.fail("truncated JSON");
        }
    } while (depth > 0);
    value.json = w.take();
    // Keeps null and empty equivalent, as the RawJson writer turns empty content into null.
    if (value.json == "null") value.json.clear();
}

// Tries a number first, bare or quoted, then a name in any ASCII letter case. With three names, 2
// and "2" both give 2, while "3" is reported as out of range and is not looked up as a name. Null
// gives ordinal 0.
int readEnumOrdinal(JsonReader& r, std::span<const std::string_view> names) {
    JsonToken t = r.next();
    if (t == JsonToken::Null) return 0;
    if (t == JsonToken::Number || t == JsonToken::String) {
        if (auto v = parseInt64(r.text())) {
            if (*v >= 0 && std::size_t(*v) < names.size()) return int(*v);
            r.fail("enumeration ordinal " + std::string(r.text()) + " out of range 0.." +
                   std::to_string(names.size() - 1));
        }
        if (t == JsonToken::String)
            for (std::size_t i = 0; i < names.size(); ++i)
                if (equalsNoCase(names[i], r.text())) return int(i);
    }
    mismatch(r, "an enumeration ordinal", t);
}

// Bit i stands for names[i]. A set arrives as a bitmask, as "*" for all members, or as an array of
// names; null is the empty set. The EnumSet reader narrows the result to std::uint8_t, so that use
// allows at most eight members.
int readSetBits(JsonReader& r, std::span<const std::string_view> names) {
    // Three names give 8 - 1 = 7, which is both the highest valid mask and the value of "*".
    const int all = (1 << names.size()) - 1;
    JsonToken t = r.next();
    if (t == JsonToken::Null) return 0;
    if (t == JsonToken::Number) {
        if (auto v = parseInt64(r.text()); v && *v >= 0 && *v <= all) return int(*v);
        r.fail("set value " + std::string(r.text()) + " out of range 0.." + std::to_string(all));
    }
    if (t == JsonToken::String && r.text() == "*") return all;
    if (t == JsonToken::StartArray) {
        int bits = 0;
        while (r.peek() != JsonToken::EndArray) {
            JsonToken e = r.next();
            if (e != JsonToken::String) mismatch(r, "a set member name", e);
            std::size_t i = 0;
            while (i < names.size() && !equalsNoCase(names[i], r.text()))
                ++i;
            if (i == names.size()) r.fail("unknown set member \"" + std::string(r.text()) + "\"");
            // Setting the bit with OR makes the order and repetition of names irrelevant: the
            // first and third names give 1 | 4 = 5.
            bits |= 1 << i;
        }
        r.next();
        return bits;
    }
    mismatch(r, "a set bitmask", t);
}

namespace {
// The common case of a record field: a plain string or number right after its key.
bool readFieldFast(JsonReader& r, const FieldInfo& f, void* record) {
    std::string_view text;
    switch (f.kind) {
    case FieldKind::Text:
        if (!r.takeString(text)) return false;
        at<std::string>(f, record).assign(text);
        return true;
    case FieldKind::Int64:
    case FieldKind::TimeLog: {
        if (!r.takeNumber(text)) return false;
        auto v = parseInt64(text);
        if (!v) r.fail("expected a 64-bit integer, found \"" + std::string(text) + "\"");
        if (f.kind == FieldKind::Int64)
            at<std::int64_t>(f, record) = *v;
        else
            at<TTimeLog>(f, record).value = *v;
        return true;
    }
    case FieldKind::Currency: {
        if (!r.takeNumber(text)) return false;
        auto v = Currency::parse(text);
        if (!v) r.fail("expected a Currency amount within range, found \"" + std::string(text) + "\"");
        at<Currency>(f, record) = *v;
        return true;
    }
    case FieldKind::Double: {
        if (!r.takeNumber(text)) return false;
        auto v = parseDouble(text);
        if (!v) r.fail("expected a Double within range, found \"" + std::string(text) + "\"");
        at<double>(f, record) = *v;
        return true;
    }
    case FieldKind::Enum: {
        if (!r.takeNumber(text)) return false;
        auto v = parseInt64(text);
        if (!v || *v < 0 || *v >= f.enumCount)
            r.fail("enumeration ordinal " + std::string(text) + " out of range 0.." +
                   std::to_string(f.enumCount - 1));
        at<std::uint8_t>(f, record) = std::uint8_t(*v);
        return true;
    }
    // Booleans and date-times have no quick form here and go to the general readers.
    default:
        return false;
    }
}

// Handles what the quick path leaves over, such as null and quoted numbers. The type given to at
// must match the field's real type, since the record is only a void pointer.
void readField(JsonReader& r, const FieldInfo& f, void* record) {
    if (readFieldFast(r, f, record)) return;
    switch (f.kind) {
    case FieldKind::Text:
        read(r, at<std::string>(f, record));
        break;
    case FieldKind::Int64:
        read(r, at<std::int64_t>(f, record));
        break;
    case FieldKind::Boolean:
        read(r, at<bool>(f, record));
        break;
    case FieldKind::Currency:
        read(r, at<Currency>(f, record));
        break;
    case FieldKind::Double:
        read(r, at<double>(f, record));
        break;
    case FieldKind::DateTime:
        read(r, at<TDateTime>(f, record));
        break;
    case FieldKind::TimeLog:
        read(r, at<TTimeLog>(f, record));
        break;
    case FieldKind::Enum: {
        // Record enumerations are one byte; a member name is accepted as well.
        JsonToken t = r.peek();
        if (t == JsonToken::String) {
            r.next();
            std::string_view text = r.text();
            // Digits outside the range fall through to the name search, so "9" in a three-member
            // enumeration is reported as an unknown name.
            if (auto v = parseInt64(text); v && *v >= 0 && *v < f.enumCount) {
                at<std::uint8_t>(f, record) = std::uint8_t(*v);
                break;
            }
            // Only the names of this field's own enumeration: "ssObsolete" is no job status.
            const auto names = f.memberNames();
            std::size_t i = 0;
            while (i < names.size() && !equalsNoCase(names[i], text))
                ++i;
            if (i == names.size()) r.fail("unknown enumeration name \"" + std::string(text) + "\"");
            at<std::uint8_t>(f, record) = std::uint8_t(i);
            break;
        }
        std::int64_t v = 0;
        read(r, v);
        // The range is checked on the 64-bit value before it is narrowed; 256 cut to one byte
        // would otherwise pass as 0. A null arrives here as 0.
        if (v < 0 || v >= f.enumCount)
            r.fail("enumeration ordinal " + std::to_string(v) + " out of range 0.." +
                   std::to_string(f.enumCount - 1));
        at<std::uint8_t>(f, record) = std::uint8_t(v);
        break;
    }
    }
}
} // namespace

// Values are stored as they are read, so an error midway leaves the earlier fields already
// changed. A repeated key overwrites the earlier value.
void readRecord(JsonReader& r, TID& id, void* record, std::span<const FieldInfo> fields,
                std::string_view className) {
    JsonToken t = r.next();
    if (t == JsonToken::Null) return;
    if (t != JsonToken::StartObject) mismatch(r, "a " + std::string(className) + " object", t);
    std::size_t expected = 0; // fields usually come in declaration order
    for (;;) {
        // While keys follow the table, each one is matched by a single comparison with the next
        // expected name and needs no search.
        if (expected < fields.size() && r.consumeKey(fields[expected].name)) {
            const FieldInfo& field = fields[expected++];
            try {
                readField(r, field, record);
            } catch (const WireError& e) {
                // Adds the place to the message, in the form "Class.Field: reason". The same is
                // done on the slower path below.
                throw WireError(std::string(className) + "." + std::string(field.name) + ": " + e.what());
            }
            continue;
        }
        t = r.next();
        if (t == JsonToken::EndObject) return;
        if (t != JsonToken::Key) mismatch(r, "a key", t);
        // This view belongs to the key token, so the field is looked up before its value is read;
        // after that only field->name is used.
        std::string_view key = r.text();
        const FieldInfo* field = nullptr;
        if (expected < fields.size() && fields[expected].name == key) {
            field = &fields[expected++];
        } else if (key == "RowID" || equalsNoCase(key, "RowID") || equalsNoCase(key, "ID")) {
            read(r, id);
            continue;
        } else {
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (equalsNoCase(fields[i].name, key)) {
                    field = &fields[i];
                    // Resumes the ordered matching after the field just found. With fields A, B, C
                    // and keys C, A, B, C sets expected to 3, A is searched for and sets it to 1,
                    // and B then matches directly.
                    expected = i + 1;
                    break;
                }
            // An unknown key stops the read instead of being skipped.
            if (!field) r.fail(std::string(className) + ": unknown key \"" + std::string(key) + "\"");
        }
        try {
            readField(r, *field, record);
        } catch (const WireError& e) {
            throw WireError(std::string(className) + "." + std::string(field->name) + ": " + e.what());
        }
    }
}

} // namespace vantorly::wire
