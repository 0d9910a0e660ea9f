#pragma once
// The SQL mapping of the records, driven by their field tables: one table per
// record class, the column "ID" and one column per field. Every SQL text here
// is built from those tables and our own literals, never from anything that
// arrived over the wire; values always go in as bound parameters. The two
// engines differ only in the few places a Dialect names.
#include "Codec.h"
#include "Store.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace vantorly::server {

struct Dialect {
    bool postgres = false;

    // Parameter i (from 1).
    std::string param(int i) const { return (postgres ? "$" : "?") + std::to_string(i); }
    std::string_view idColumn() const {
        return postgres ? "\"ID\" BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"
                        : "\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT";
    }
    std::string_view columnType(FieldKind kind) const {
        switch (kind) {
        case FieldKind::Text:
            return "TEXT NOT NULL DEFAULT ''";
        case FieldKind::Double:
        case FieldKind::DateTime:
            return postgres ? "DOUBLE PRECISION" : "REAL";
        default:
            return postgres ? "BIGINT NOT NULL DEFAULT 0" : "INTEGER NOT NULL DEFAULT 0";
        }
    }
    // `column` is one of the IDs in the list bound at parameter p (an array
    // on PostgreSQL, JSON array text on SQLite).
    std::string inList(std::string_view column, int p) const {
        return postgres ? std::string(column) + " = ANY(" + param(p) + ")"
                        : std::string(column) + " IN (SELECT value FROM json_each(" + param(p) + "))";
    }
    // The status ordinal in `column` is a bit of the integer at parameter p.
    std::string bitTest(std::string_view column, int p) const {
        return postgres ? "((1::BIGINT<<" + std::string(column) + "::INTEGER)&" + param(p) + ")<>0"
                        : "((1<<" + std::string(column) + ")&" + param(p) + ")<>0";
    }
    // Text compared and sorted by bytes.
    std::string_view byteOrder() const { return postgres ? " COLLATE \"C\"" : ""; }
    // A text expression with ASCII letters lower-cased (and nothing else changed).
    static std::string asciiLower(std::string_view expr) {
        return "translate(" + std::string(expr) +
               ",'ABCDEFGHIJKLMNOPQRSTUVWXYZ','abcdefghijklmnopqrstuvwxyz')";
    }
    // The text column equals parameter p without regard to ASCII case (on
    // PostgreSQL the index on the column's asciiLower() serves it).
    std::string equalsNoCase(std::string_view column, int p) const {
        return postgres ? asciiLower(column) + "=" + asciiLower(param(p))
                        : std::string(column) + "=" + param(p) + " COLLATE NOCASE";
    }
};

inline std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// SQL texts of one record type.
struct RecordSql {
    const RecordType& t;
    const Dialect& d;

    std::string table() const { return quoted(t.table); }
    std::string columns() const {
        std::string c = "\"ID\"";
        for (const FieldInfo& f : t.fields)
            c.append(1, ',').append(quoted(f.name));
        return c;
    }
    // SELECT ID, fields... FROM table (add WHERE/ORDER BY text of our own).
    // (Appends: GCC 12 sees a false overlap in "text" + string here.)
    std::string select() const {
        std::string s = "SELECT ";
        s.append(columns()).append(" FROM ").append(table()).append(" ");
        return s;
    }
    std::string insert(bool withId) const {
        std::string names, values;
        int i = 1;
        if (withId) {
            names = "\"ID\"";
            values = d.param(i++);
        }
        for (const FieldInfo& f : t.fields) {
            if (!names.empty()) {
                names += ',';
                values += ',';
            }
            names += quoted(f.name);
            values += d.param(i++);
        }
        return "INSERT INTO " + table() + "(" + names + ")" +
               (withId && d.postgres ? " OVERRIDING SYSTEM VALUE" : "") + " VALUES(" + values + ")" +
               (withId ? "" : " RETURNING \"ID\"");
    }
    static bool isCreationStamp(const FieldInfo& f) { return f.name == "CreatedOn" || f.name == "CreatedBy"; }
    // Every field except the creation stamps, which stay as inserted; the ID is the last parameter.
    std::string update() const {
        std::string sets;
        int i = 1;
        for (const FieldInfo& f : t.fields) {
            if (isCreationStamp(f)) continue;
            if (!sets.empty()) sets += ',';
            sets += quoted(f.name) + "=" + d.param(i++);
        }
        return "UPDATE " + table() + " SET " + sets + " WHERE \"ID\"=" + d.param(i);
    }
    std::string createTable() const {
        std::string c = "CREATE TABLE IF NOT EXISTS " + table() + "(" + std::string(d.idColumn());
        for (const FieldInfo& f : t.fields)
            c += "," + quoted(f.name) + " " + std::string(d.columnType(f.kind));
        return c + ")";
    }
    std::string contentTable() const { return quoted(std::string(t.table) + "Content"); }
};

// Binds one field of a record to parameter `index`.
template <class St> void bindField(St& st, int index, const FieldInfo& f, const void* rec) {
    switch (f.kind) {
    case FieldKind::Text:
        st.bindText(index, f.ref<std::string>(rec));
        break;
    case FieldKind::Int64:
        st.bind(index, f.ref<std::int64_t>(rec));
        break;
    case FieldKind::Boolean:
        st.bind(index, std::int64_t(f.ref<bool>(rec) ? 1 : 0));
        break;
    case FieldKind::Currency:
        st.bind(index, f.ref<Currency>(rec).raw());
        break;
    case FieldKind::Double: {
        // NaN is stored as NULL; NULL reads back as NaN.
        double d = f.ref<double>(rec);
        if (std::isnan(d))
            st.bindNull(index);
        else
            st.bind(index, d);
        break;
    }
    case FieldKind::DateTime:
        st.bind(index, f.ref<TDateTime>(rec).value);
        break;
    case FieldKind::TimeLog:
        st.bind(index, f.ref<TTimeLog>(rec).value);
        break;
    case FieldKind::Enum:
        st.bind(index, std::int64_t(f.ref<std::uint8_t>(rec)));
        break;
    }
}

template <class St> void readField(const St& st, int column, const FieldInfo& f, void* rec) {
    switch (f.kind) {
    case FieldKind::Text:
        f.ref<std::string>(rec).assign(st.text(column));
        break;
    case FieldKind::Int64:
        f.ref<std::int64_t>(rec) = st.int64(column);
        break;
    case FieldKind::Boolean:
        f.ref<bool>(rec) = st.int64(column) != 0;
        break;
    case FieldKind::Currency:
        f.ref<Currency>(rec) = Currency::fromRaw(st.int64(column));
        break;
    case FieldKind::Double:
        f.ref<double>(rec) = st.isNull(column) ? std::numeric_limits<double>::quiet_NaN() : st.real(column);
        break;
    case FieldKind::DateTime:
        f.ref<TDateTime>(rec).value = st.isNull(column) ? 0 : st.real(column);
        break;
    case FieldKind::TimeLog:
        f.ref<TTimeLog>(rec).value = st.int64(column);
        break;
    case FieldKind::Enum: {
        // A stored ordinal outside the enumeration (written by hand) reads as the first member.
        std::int64_t v = st.int64(column);
        f.ref<std::uint8_t>(rec) = std::uint8_t(v >= 0 && v < f.enumCount ? v : 0);
        break;
    }
    }
}

// Reads the row of a RecordSql::select() into a record.
template <class St> void readRow(const St& st, const RecordType& t, void* rec) {
    t.id(rec) = st.int64(0);
    int col = 1;
    for (const FieldInfo& f : t.fields)
        readField(st, col++, f, rec);
}

template <class St>
void bindRecord(St& st, const RecordType& t, const void* rec, int first, bool withStamps) {
    int i = first;
    for (const FieldInfo& f : t.fields) {
        if (!withStamps && RecordSql::isCreationStamp(f)) continue;
        bindField(st, i++, f, rec);
    }
}

// The columns of a RecordSql::select() row (field i in column i + 1) as
// wire::writeRecordFrom reads a record, by the rules of readField.
template <class St> struct RowFields {
    const St& st;
    std::string_view text(std::size_t i, const FieldInfo&) const { return st.text(int(i) + 1); }
    std::int64_t int64(std::size_t i, const FieldInfo&) const { return st.int64(int(i) + 1); }
    bool boolean(std::size_t i, const FieldInfo&) const { return st.int64(int(i) + 1) != 0; }
    Currency currency(std::size_t i, const FieldInfo&) const {
        return Currency::fromRaw(st.int64(int(i) + 1));
    }
    double real(std::size_t i, const FieldInfo&) const {
        return st.isNull(int(i) + 1) ? std::numeric_limits<double>::quiet_NaN() : st.real(int(i) + 1);
    }
    TDateTime dateTime(std::size_t i, const FieldInfo&) const {
        TDateTime d;
        d.value = st.isNull(int(i) + 1) ? 0 : st.real(int(i) + 1);
        return d;
    }
    TTimeLog timeLog(std::size_t i, const FieldInfo&) const {
        TTimeLog t;
        t.value = st.int64(int(i) + 1);
        return t;
    }
    std::uint8_t ordinal(std::size_t i, const FieldInfo& f) const {
        const std::int64_t v = st.int64(int(i) + 1);
        return std::uint8_t(v >= 0 && v < f.enumCount ? v : 0);
    }
};

// Writes the row of a RecordSql::select() as its record's JSON object, the
// bytes wire::write gives the record readRow() would read from it.
template <class St> void writeRow(wire::JsonWriter& w, const St& st, const RecordType& t) {
    RowFields<St> src{st};
    wire::writeRecordFrom(w, st.int64(0), t.fields, src);
}

} // namespace vantorly::server
