/*
 * Creates the session and login-brake tables and runs their statements on a connection of either
 * engine, with the Dialect supplying parameter spelling and types. A session row starts with put,
 * is moved on by touch and confirm while Ended is 0, may be marked by endAllOf, and goes by a
 * delete or once Expires has passed. A brake row is made and read by brake, then written back by
 * putBrake. Nothing here begins or commits a transaction, so the caller must keep such a pair
 * inside one.
 */
#pragma once
// The SQL of the session and login-brake tables (SessionRows.h), once for
// both engines; SqlTx's operations call these with their connection. Every
// value is a bound parameter.
#include "RecordSql.h"
#include "SessionRows.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorly::server {

// The tables and their indexes (schema version 3).
inline std::vector<std::string> sessionTablesSql(const Dialect& d) {
    // PostgreSQL's INTEGER has 32 bits and ends at 2,147,483,647, far below today's milliseconds
    // since 1970, hence BIGINT. SQLite's INTEGER holds 64 bits.
    const std::string integer = d.postgres ? "BIGINT" : "INTEGER";
    const std::string bytes = d.postgres ? "BYTEA" : "BLOB";
    // Each table comes before its indexes, so the statements must run in this order. IF NOT EXISTS
    // lets them run again, but does not add a new column to an existing table.
    return {
        "CREATE TABLE IF NOT EXISTS \"Session\"(\"TokenHash\" " + bytes + " PRIMARY KEY, \"UserID\" " + integer +
            " NOT NULL, \"UserName\" TEXT NOT NULL, \"Name\" TEXT NOT NULL, \"Surname\" TEXT NOT NULL, "
            "\"Role\" TEXT NOT NULL, \"Created\" " + integer + " NOT NULL, \"LastUsed\" " + integer +
            " NOT NULL, \"IdleSeconds\" " + integer + " NOT NULL, \"Confirmed\" " + integer +
            " NOT NULL DEFAULT 0, \"Ended\" " + integer + " NOT NULL DEFAULT 0, \"Expires\" " + integer +
            " NOT NULL)",
        "CREATE INDEX IF NOT EXISTS \"SessionByUser\" ON \"Session\"(\"UserID\")",
        "CREATE INDEX IF NOT EXISTS \"SessionByExpiry\" ON \"Session\"(\"Expires\")",
        "CREATE TABLE IF NOT EXISTS \"LoginBrake\"(\"NameKey\" " + bytes + " PRIMARY KEY, \"Run\" " + integer +
            " NOT NULL, \"UnderWay\" " + integer + " NOT NULL, \"LastAttempt\" " + integer +
            " NOT NULL, \"LastFailure\" " + integer + " NOT NULL, \"NotBefore\" " + integer + " NOT NULL)",
        "CREATE INDEX IF NOT EXISTS \"LoginBrakeByAttempt\" ON \"LoginBrake\"(\"LastAttempt\")",
    };
}

template <class Db> struct SessionSql {
    Db& db;
    const Dialect& d;
    // Must be true only in a call that may write: brake then inserts a missing row and, on
    // PostgreSQL, locks it.
    bool writing;

    // Parameters are numbered from 1, and a number used twice in a statement stands for one bound
    // value; touch and endAllOf rely on that.
    std::string p(int i) const { return d.param(i); }

    // A plain INSERT: a token hash that is already stored conflicts with the primary key and does
    // not overwrite the session.
    void put(const StoredSession& s) {
        auto& st = db.prepare("INSERT INTO \"Session\"(\"TokenHash\",\"UserID\",\"UserName\",\"Name\",\"Surname\","
                              "\"Role\",\"Created\",\"LastUsed\",\"IdleSeconds\",\"Confirmed\",\"Ended\","
                              "\"Expires\") VALUES(" +
                              p(1) + "," + p(2) + "," + p(3) + "," + p(4) + "," + p(5) + "," + p(6) + "," + p(7) +
                              "," + p(8) + "," + p(9) + "," + p(10) + "," + p(11) + "," + p(12) + ")");
        st.bindBlob(1, s.tokenHash);
        st.bind(2, std::int64_t(s.userId));
        st.bindText(3, s.userName);
        st.bindText(4, s.name);
        st.bindText(5, s.surname);
        st.bindText(6, s.role);
        st.bind(7, s.created);
        st.bind(8, s.lastUsed);
        st.bind(9, s.idleSeconds);
        st.bind(10, s.confirmed);
        st.bind(11, std::int64_t(s.ended));
        st.bind(12, s.expires);
        st.run();
    }
    // Ended and expired rows are returned too, so the caller must look at `ended` and `expires`
    // itself.
    std::optional<StoredSession> get(std::string_view hash) {
        auto& st = db.prepare(
            "SELECT s.\"UserID\",s.\"UserName\",s.\"Name\",s.\"Surname\",s.\"Role\",s.\"Created\",s.\"LastUsed\","
            "s.\"IdleSeconds\",s.\"Confirmed\",s.\"Ended\",s.\"Expires\",u.\"ID\",u.\"UserName\",u.\"Name\","
            "u.\"Surname\",u.\"Role\",u.\"IsActive\" FROM \"Session\" s LEFT JOIN \"User\" u ON "
            "u.\"ID\"=s.\"UserID\" WHERE s.\"TokenHash\"=" +
            p(1));
        st.bindBlob(1, hash);
        if (!st.step()) return std::nullopt;
        StoredSession s;
        s.tokenHash = std::string(hash);
        s.userId = st.int64(0);
        s.userName = std::string(st.text(1));
        s.name = std::string(st.text(2));
        s.surname = std::string(st.text(3));
        s.role = std::string(st.text(4));
        s.created = st.int64(5);
        s.lastUsed = st.int64(6);
        s.idleSeconds = st.int64(7);
        s.confirmed = st.int64(8);
        s.ended = int(st.int64(9));
        s.expires = st.int64(10);
        // The LEFT JOIN keeps a session whose user is gone, with NULL in the user columns. Column
        // 11 is the user's ID, so NULL there means no user, and userActive stays false.
        s.userExists = !st.isNull(11);
        if (s.userExists) {
            s.currentUserName = std::string(st.text(12));
            s.currentName = std::string(st.text(13));
            s.currentSurname = std::string(st.text(14));
            s.currentRole = std::string(st.text(15));
            s.userActive = st.int64(16) != 0;
        }
        return s;
    }
    // A later use; only ever forward (another process may have written a later one).
    void touch(std::string_view hash, std::int64_t lastUsed) {
        // With lastUsed 1,000,000 and 1,800 idle seconds, Expires becomes 1,000,000 + 1,800,000 =
        // 2,800,000. An equal or older time changes nothing, and an ended session is not
        // prolonged.
        auto& st = db.prepare("UPDATE \"Session\" SET \"LastUsed\"=" + p(1) + ",\"Expires\"=" + p(1) +
                              "+\"IdleSeconds\"*1000 WHERE \"TokenHash\"=" + p(2) + " AND \"Ended\"=0 AND \"LastUsed\"<" +
                              p(1));
        st.bind(1, lastUsed);
        st.bindBlob(2, hash);
        st.run();
    }
    // Sets only the time of confirmation; LastUsed and Expires stay, so confirming does not by
    // itself prolong the session.
    void confirm(std::string_view hash, std::int64_t at) {
        auto& st = db.prepare("UPDATE \"Session\" SET \"Confirmed\"=" + p(1) + " WHERE \"TokenHash\"=" + p(2) +
                              " AND \"Ended\"=0");
        st.bind(1, at);
        st.bindBlob(2, hash);
        st.run();
    }
    void remove(std::string_view hash) {
        auto& st = db.prepare("DELETE FROM \"Session\" WHERE \"TokenHash\"=" + p(1));
        st.bindBlob(1, hash);
        st.run();
    }
    // The user's live sessions end for `reason`, told for their idle time
    // from `at`; those already expired stay expired.
    void endAllOf(TID user, int reason, std::int64_t at) {
        // With `at` 5,000,000 and 600 idle seconds, the reason is kept until 5,600,000. The reason
        // must not be 0, which marks a live row. Rows already ended keep their first reason.
        auto& st = db.prepare("UPDATE \"Session\" SET \"Ended\"=" + p(1) + ",\"Expires\"=" + p(2) +
                              "+\"IdleSeconds\"*1000 WHERE \"UserID\"=" + p(3) + " AND \"Ended\"=0 AND \"Expires\">" +
                              p(2));
        st.bind(1, std::int64_t(reason));
        st.bind(2, at);
        st.bind(3, std::int64_t(user));
        st.run();
    }
    // Brings the copies in live sessions up to the user's new record; ended sessions keep the
    // names they had.
    void rename(const TOrmUser& u) {
        auto& st = db.prepare("UPDATE \"Session\" SET \"UserName\"=" + p(1) + ",\"Name\"=" + p(2) + ",\"Surname\"=" +
                              p(3) + ",\"Role\"=" + p(4) + " WHERE \"UserID\"=" + p(5) + " AND \"Ended\"=0");
        st.bindText(1, u.UserName);
        st.bindText(2, u.Name);
        st.bindText(3, u.Surname);
        st.bindText(4, u.Role);
        st.bind(5, std::int64_t(u.ID));
        st.run();
    }
    // Deletes the user's ended sessions as well as the live ones, all but the one under keepHash.
    void removeAllOf(TID user, std::string_view keepHash) {
        auto& st = db.prepare("DELETE FROM \"Session\" WHERE \"UserID\"=" + p(1) + " AND \"TokenHash\"<>" + p(2));
        st.bind(1, std::int64_t(user));
        st.bindBlob(2, keepHash);
        st.run();
    }
    // A row whose Expires equals `now` already goes, which agrees with endAllOf treating such a
    // row as expired.
    std::size_t removeExpired(std::int64_t now) {
        auto& st = db.prepare("DELETE FROM \"Session\" WHERE \"Expires\"<=" + p(1));
        st.bind(1, now);
        st.run();
        return std::size_t(st.changes());
    }
    // Counts every row, including ended and expired ones not yet removed.
    std::size_t count() {
        auto& st = db.prepare("SELECT COUNT(*) FROM \"Session\"");
        return st.step() ? std::size_t(st.int64(0)) : 0;
    }

    // The brake's row of a name, made (all zero) when there is none; in a
    // writing call held until the call ends, so that attempts at once from
    // several processes count one after the other.
    BrakeRow brake(std::string_view key) {
        // FOR UPDATE can lock only a row that exists. Without this insert, two first attempts at
        // once would both find nothing to wait for. An existing row is left as it is.
        if (writing) {
            auto& add = db.prepare("INSERT INTO \"LoginBrake\"(\"NameKey\",\"Run\",\"UnderWay\",\"LastAttempt\","
                                   "\"LastFailure\",\"NotBefore\") VALUES(" +
                                   p(1) + ",0,0,0,0,0) ON CONFLICT(\"NameKey\") DO NOTHING");
            add.bindBlob(1, key);
            add.run();
        }
        auto& st = db.prepare("SELECT \"Run\",\"UnderWay\",\"LastAttempt\",\"LastFailure\",\"NotBefore\" FROM "
                              "\"LoginBrake\" WHERE \"NameKey\"=" +
                              p(1) + (writing && d.postgres ? " FOR UPDATE" : ""));
        st.bindBlob(1, key);
        // A read-only call for an unknown name returns this row with its zeros and the key, so
        // callers need no separate case.
        BrakeRow r;
        r.nameKey = std::string(key);
        if (st.step()) {
            r.run = int(st.int64(0));
            r.underWay = int(st.int64(1));
            r.lastAttempt = st.int64(2);
            r.lastFailure = st.int64(3);
            r.notBefore = st.int64(4);
        }
        return r;
    }
    // Only updates, so the row must exist: call brake in the same writing call first, or the new
    // state is silently not stored.
    void putBrake(const BrakeRow& r) {
        auto& st = db.prepare("UPDATE \"LoginBrake\" SET \"Run\"=" + p(1) + ",\"UnderWay\"=" + p(2) +
                              ",\"LastAttempt\"=" + p(3) + ",\"LastFailure\"=" + p(4) + ",\"NotBefore\"=" + p(5) +
                              " WHERE \"NameKey\"=" + p(6));
        st.bind(1, std::int64_t(r.run));
        st.bind(2, std::int64_t(r.underWay));
        st.bind(3, r.lastAttempt);
        st.bind(4, r.lastFailure);
        st.bind(5, r.notBefore);
        st.bindBlob(6, r.nameKey);
        st.run();
    }
    void removeBrake(std::string_view key) {
        auto& st = db.prepare("DELETE FROM \"LoginBrake\" WHERE \"NameKey\"=" + p(1));
        st.bindBlob(1, key);
        st.run();
    }
    // Names with nothing to hold (no run, nothing under way) and names idle since `before`.
    std::size_t removeForgottenBrakes(std::int64_t before) {
        // A row with no run and nothing under way goes whatever its age. Any other goes only if
        // its last attempt is earlier than `before`; an equal time stays.
        auto& st = db.prepare("DELETE FROM \"LoginBrake\" WHERE (\"Run\"=0 AND \"UnderWay\"=0) OR \"LastAttempt\"<" +
                              p(1));
        st.bind(1, before);
        st.run();
        return std::size_t(st.changes());
    }
    std::size_t brakeCount() {
        auto& st = db.prepare("SELECT COUNT(*) FROM \"LoginBrake\"");
        return st.step() ? std::size_t(st.int64(0)) : 0;
    }
};

} // namespace vantorly::server
