#pragma once
// The SQL mapping of the records, driven by their field tables: one table per
// record class (named after the class without "TOrm"), the column "ID" and one
// column per field. Every SQL text here is built from those tables, never from
// anything that arrived over the wire.
#include "Sqlite.h"

#include "Records.h"
#include "SharedArrays.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorly::server {

template <class R> std::string_view tableName() {
    std::string_view n = RecordClassName<R>;
    return n.substr(4); // "TOrmStock" -> "Stock"
}

inline bool isAuditField(std::string_view name) {
    return name == "CreatedOn" || name == "CreatedBy" || name == "EditedOn" || name == "EditedBy";
}

inline std::string_view sqlType(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text:
        return "TEXT NOT NULL DEFAULT ''";
    case FieldKind::Double:
    case FieldKind::DateTime:
        return "REAL";
    default:
        return "INTEGER NOT NULL DEFAULT 0";
    }
}

// Binds one field of a record to parameter `index`.
inline void bindField(Statement& st, int index, const FieldInfo& f, const void* rec) {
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
        // SQLite stores NaN as NULL; NULL reads back as NaN.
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

inline void readField(const Statement& st, int column, const FieldInfo& f, void* rec) {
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
        f.ref<TDateTime>(rec).value = st.real(column);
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

template <class R> struct Sql {
    static const std::string& columns() {
        static const std::string s = [] {
            std::string c = "\"ID\"";
            for (const FieldInfo& f : fieldsOf<R>())
                c += ",\"" + std::string(f.name) + "\"";
            return c;
        }();
        return s;
    }
    // SELECT ID, fields... FROM table (add WHERE/ORDER BY text of our own).
    static const std::string& select() {
        static const std::string s = "SELECT " + columns() + " FROM \"" + std::string(tableName<R>()) + "\" ";
        return s;
    }
    static const std::string& insert() {
        static const std::string s = [] {
            std::string names, values;
            int i = 1;
            for (const FieldInfo& f : fieldsOf<R>()) {
                if (i > 1) {
                    names += ',';
                    values += ',';
                }
                names += "\"" + std::string(f.name) + "\"";
                values += "?" + std::to_string(i++);
            }
            return "INSERT INTO \"" + std::string(tableName<R>()) + "\"(" + names + ") VALUES(" + values +
                   ")";
        }();
        return s;
    }
    // Every field except the creation stamps, which stay as inserted; the ID is the last parameter.
    static const std::string& update() {
        static const std::string s = [] {
            std::string sets;
            int i = 1;
            for (const FieldInfo& f : fieldsOf<R>()) {
                if (f.name == "CreatedOn" || f.name == "CreatedBy") continue;
                if (!sets.empty()) sets += ',';
                sets += "\"" + std::string(f.name) + "\"=?" + std::to_string(i++);
            }
            return "UPDATE \"" + std::string(tableName<R>()) + "\" SET " + sets + " WHERE \"ID\"=?" +
                   std::to_string(i);
        }();
        return s;
    }
    static const std::string& remove() {
        static const std::string s = "DELETE FROM \"" + std::string(tableName<R>()) + "\" WHERE \"ID\"=?1";
        return s;
    }
    static const std::string& byId() {
        static const std::string s = select() + "WHERE \"ID\"=?1";
        return s;
    }
    static const std::string& createTable() {
        static const std::string s = [] {
            std::string c = "CREATE TABLE IF NOT EXISTS \"" + std::string(tableName<R>()) +
                            "\"(\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT";
            for (const FieldInfo& f : fieldsOf<R>())
                c += ",\"" + std::string(f.name) + "\" " + std::string(sqlType(f.kind));
            return c + ")";
        }();
        return s;
    }
};

template <class R> void readRow(const Statement& st, R& rec) {
    rec.ID = st.int64(0);
    int col = 1;
    for (const FieldInfo& f : fieldsOf<R>())
        readField(st, col++, f, &rec);
}

// Runs a prepared SELECT of Sql<R>::select() and collects the rows.
template <class R> void collect(Statement& st, std::vector<R>& out) {
    out.clear();
    while (st.step())
        readRow(st, out.emplace_back());
}

template <class R> std::optional<R> findById(Connection& db, TID id) {
    Statement& st = db.prepare(Sql<R>::byId());
    st.bind(1, std::int64_t(id));
    if (!st.step()) return std::nullopt;
    R rec;
    readRow(st, rec);
    return rec;
}

// Inserts the record under a new ID (the client's ID is ignored) and returns it.
template <class R> TID insertRecord(Connection& db, const R& rec) {
    Statement& st = db.prepare(Sql<R>::insert());
    int i = 1;
    for (const FieldInfo& f : fieldsOf<R>())
        bindField(st, i++, f, &rec);
    st.run();
    return db.lastInsertId();
}

// Updates every field but the creation stamps; false for an unknown ID.
template <class R> bool updateRecord(Connection& db, const R& rec) {
    Statement& st = db.prepare(Sql<R>::update());
    int i = 1;
    for (const FieldInfo& f : fieldsOf<R>()) {
        if (f.name == "CreatedOn" || f.name == "CreatedBy") continue;
        bindField(st, i++, f, &rec);
    }
    st.bind(i, std::int64_t(rec.ID));
    st.run();
    return db.changes() > 0;
}

template <class R> bool deleteRecord(Connection& db, TID id) {
    Statement& st = db.prepare(Sql<R>::remove());
    st.bind(1, std::int64_t(id));
    st.run();
    return db.changes() > 0;
}

// A list of IDs as the JSON array text that json_each() reads, so an IN list
// is one prepared statement whatever its length.
inline std::string idListJson(const TIDDynArray& ids) {
    std::string s = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(ids[i]);
    }
    return s + "]";
}

// Distinct non-empty texts of one column, sorted (byte order).
inline void collectTexts(Statement& st, TRawUtf8DynArray& out) {
    out.clear();
    while (st.step())
        out.emplace_back(st.text(0));
}

} // namespace vantorly::server
