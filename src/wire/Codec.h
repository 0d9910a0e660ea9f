#pragma once
// Every value type of the contracts in the framework's JSON form, and records
// as objects driven by their field tables.
#include "Json.h"

#include "Fields.h"
#include "SharedArrays.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorly::wire {

template <class R>
concept OrmRecord = (RecordFields<R>.size() > 0);

// ---- scalar texts -------------------------------------------------------
// Shortest text that reads back exactly: "40", "2.5", "0.00000015", "1E300";
// NaN and the infinities as the strings "NaN", "Infinity", "-Infinity".
std::string doubleText(double value);
// The same into buf (at least 40 bytes); returns its length.
std::size_t doubleToChars(double value, char* buf);
std::optional<double> parseDouble(std::string_view text); // number text or the three names
// "2024-05-06T07:08:09", "2024-05-06" for a whole day, "T12:00:00" for day 0, "" for 0;
// to the second, as the protocol carries it (a fraction is dropped when read).
std::string dateTimeText(TDateTime value);
// The same into buf (at least 24 bytes); returns its length.
std::size_t dateTimeToChars(TDateTime value, char* buf);
std::optional<TDateTime> parseDateTime(std::string_view text);
std::optional<std::int64_t> parseInt64(std::string_view text);

// ---- writing ------------------------------------------------------------
void write(JsonWriter& w, bool value);
void write(JsonWriter& w, std::int64_t value);
void write(JsonWriter& w, const std::string& value);
void write(JsonWriter& w, Currency value);
void write(JsonWriter& w, double value);
void write(JsonWriter& w, TDateTime value);
void write(JsonWriter& w, TTimeLog value);
void write(JsonWriter& w, const TIDDynArray& value);
void write(JsonWriter& w, const TRawUtf8DynArray& value);
void write(JsonWriter& w, const RawBlob& value);
void write(JsonWriter& w, const RawJson& value);
template <class E>
requires std::is_enum_v<E>
void write(JsonWriter& w, E value) { w.int64(std::int64_t(value)); }
template <class E> void write(JsonWriter& w, EnumSet<E> value) { w.int64(value.bits()); }

void writeRecord(JsonWriter& w, TID id, const void* record, std::span<const FieldInfo> fields);

// A record's object from any source of its field values (a record, a
// database row), in exactly the bytes of writeRecord. For field i of kind K,
// `src` answers: Text text(i, f) (a view valid until the next call for
// another row), Int64 int64(i, f), Boolean boolean(i, f), Currency
// currency(i, f), Double real(i, f), DateTime dateTime(i, f), TimeLog
// timeLog(i, f), Enum ordinal(i, f).
template <class Source>
void writeRecordFrom(JsonWriter& w, TID id, std::span<const FieldInfo> fields, Source& src) {
    // Room for everything but the texts at once, then for each text as it
    // comes: unchecked writes in between, so lists of 100 000 records go out
    // at memory speed.
    std::size_t fixed = 64;
    for (const FieldInfo& f : fields)
        fixed += f.name.size() + 52;
    w.beginValue();
    char* p = w.rawBegin(fixed);
    auto put = [&p](std::string_view t) {
        std::memcpy(p, t.data(), t.size());
        p += t.size();
    };
    put("{\"RowID\":");
    p = std::to_chars(p, p + 24, id).ptr;
    std::size_t i = 0;
    for (const FieldInfo& f : fields) {
        if (f.kind == FieldKind::Text) {
            const std::string_view text = src.text(i, f);
            w.rawEnd(p);
            p = w.rawBegin(fixed + text.size() * 6);
            *p++ = ',';
            *p++ = '"';
            put(f.name);
            put("\":\"");
            p = JsonWriter::escapeTo(p, text);
            *p++ = '"';
            ++i;
            continue;
        }
        *p++ = ',';
        *p++ = '"';
        put(f.name);
        *p++ = '"';
        *p++ = ':';
        switch (f.kind) {
        case FieldKind::Text:
            break;
        case FieldKind::Int64:
            p = std::to_chars(p, p + 24, std::int64_t(src.int64(i, f))).ptr;
            break;
        case FieldKind::Boolean:
            put(src.boolean(i, f) ? "true" : "false");
            break;
        case FieldKind::Currency:
            p += Currency(src.currency(i, f)).toChars(p);
            break;
        case FieldKind::Double: {
            const double v = src.real(i, f);
            if (std::isfinite(v)) {
                p += doubleToChars(v, p);
            } else {
                *p++ = '"';
                p += doubleToChars(v, p);
                *p++ = '"';
            }
            break;
        }
        case FieldKind::DateTime:
            *p++ = '"';
            p += dateTimeToChars(src.dateTime(i, f), p);
            *p++ = '"';
            break;
        case FieldKind::TimeLog:
            p = std::to_chars(p, p + 24, TTimeLog(src.timeLog(i, f)).value).ptr;
            break;
        case FieldKind::Enum:
            p = std::to_chars(p, p + 4, int(src.ordinal(i, f))).ptr;
            break;
        }
        ++i;
    }
    *p++ = '}';
    w.rawEnd(p);
    w.recordDone();
}
template <OrmRecord R> void write(JsonWriter& w, const R& record) {
    writeRecord(w, record.ID, &record, fieldsOf<R>());
}
template <OrmRecord R> void write(JsonWriter& w, const std::vector<R>& records) {
    w.startArray();
    for (const R& r : records)
        write(w, r);
    w.endArray();
}

// ---- reading ------------------------------------------------------------
// Each reader consumes one value. A type mismatch, a number out of range or
// an unknown record key throws WireError naming what was found.
void read(JsonReader& r, bool& value);
void read(JsonReader& r, std::int64_t& value);
void read(JsonReader& r, std::string& value);
void read(JsonReader& r, Currency& value);
void read(JsonReader& r, double& value);
void read(JsonReader& r, TDateTime& value);
void read(JsonReader& r, TTimeLog& value);
void read(JsonReader& r, TIDDynArray& value);
void read(JsonReader& r, TRawUtf8DynArray& value);
void read(JsonReader& r, RawBlob& value);
void read(JsonReader& r, RawJson& value);

int readEnumOrdinal(JsonReader& r, std::span<const std::string_view> names);
int readSetBits(JsonReader& r, std::span<const std::string_view> names);

template <class E>
requires std::is_enum_v<E>
void read(JsonReader& r, E& value) {
    const auto& names = EnumTraits<E>::names;
    value = E(readEnumOrdinal(r, std::span<const std::string_view>(names.data(), names.size())));
}
template <class E> void read(JsonReader& r, EnumSet<E>& value) {
    const auto& names = EnumTraits<E>::names;
    value = EnumSet<E>::fromBits(
        std::uint8_t(readSetBits(r, std::span<const std::string_view>(names.data(), names.size()))));
}

// Fills the record in place: keys may come in any order and letter case,
// missing keys keep the record's value, null leaves the record as it is.
void readRecord(JsonReader& r, TID& id, void* record, std::span<const FieldInfo> fields,
                std::string_view className);
template <OrmRecord R> void read(JsonReader& r, R& record) {
    readRecord(r, record.ID, &record, fieldsOf<R>(), RecordClassName<R>);
}
// Large lists grow once to about their final size, estimated from the bytes
// read so far, instead of doubling (which holds 1.5 times the list at a time).
template <class R> void reserveByEstimate(std::vector<R>& records, const JsonReader& r, std::size_t start) {
    const std::size_t n = records.size();
    if (n < 64) {
        records.reserve(n ? n * 2 : 16);
        return;
    }
    const std::size_t perRecord = (r.offset() - start) / n + 1;
    const std::size_t remaining = r.size() - r.offset();
    records.reserve(n + remaining / perRecord + n / 64 + 16);
}

template <OrmRecord R> void read(JsonReader& r, std::vector<R>& records) {
    records.clear();
    JsonToken t = r.next();
    if (t == JsonToken::Null) return;
    if (t != JsonToken::StartArray)
        r.fail("expected an array of " + std::string(RecordClassName<R>) + ", found " +
               std::string(tokenName(t)));
    const std::size_t start = r.offset();
    while (r.peek() != JsonToken::EndArray) {
        if (records.size() == records.capacity()) reserveByEstimate(records, r, start);
        read(r, records.emplace_back());
    }
    r.next();
}

// Appends the records of a list's piece "[...]" (ResultListStream) to
// records; `batch` is parsed in place. Keys may be bare, as in the answers
// of a framework server.
template <OrmRecord R> void readMore(std::string& batch, std::vector<R>& records) {
    JsonReader r(batch, JsonKeys::QuotedOrIdentifier);
    r.expect(JsonToken::StartArray, "list");
    while (r.peek() != JsonToken::EndArray)
        read(r, records.emplace_back());
    r.next();
    r.expectEnd("list");
}

// ---- names used in error texts -------------------------------------------
template <class T> std::string wireTypeName() {
    if constexpr (std::is_same_v<T, bool>)
        return "Boolean";
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return "Int64";
    else if constexpr (std::is_same_v<T, std::string>)
        return "RawUtf8";
    else if constexpr (std::is_same_v<T, Currency>)
        return "Currency";
    else if constexpr (std::is_same_v<T, double>)
        return "Double";
    else if constexpr (std::is_same_v<T, TDateTime>)
        return "TDateTime";
    else if constexpr (std::is_same_v<T, TTimeLog>)
        return "TTimeLog";
    else if constexpr (std::is_same_v<T, TIDDynArray>)
        return "TIDDynArray";
    else if constexpr (std::is_same_v<T, TRawUtf8DynArray>)
        return "TRawUtf8DynArray";
    else if constexpr (std::is_same_v<T, RawBlob>)
        return "RawBlob";
    else if constexpr (std::is_same_v<T, RawJson>)
        return "RawJson";
    else if constexpr (std::is_enum_v<T>)
        return std::string(EnumTraits<T>::typeName);
    else if constexpr (OrmRecord<T>)
        return std::string(RecordClassName<T>);
    else if constexpr (requires { typename T::value_type; } && OrmRecord<typename T::value_type>)
        return std::string(RecordClassName<typename T::value_type>) + "ObjArray";
    else
        return "set";
}
template <> inline std::string wireTypeName<TJobStatusSet>() { return "TJobStatusSet"; }
template <> inline std::string wireTypeName<TStockStatusSet>() { return "TStockStatusSet"; }

} // namespace vantorly::wire
