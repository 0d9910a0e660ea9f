/*
 * Turns the record, session and sign-in queries of a transaction into SQL run on one engine
 * connection. An operation builds its text from RecordSql and the Dialect, gets the statement from
 * prepare(), binds the parameters by number, then steps through rows or runs it to the end. List
 * and write operations share the private statement builders and differ in where the rows go: into
 * a record array or straight into a JsonWriter. The writing flag decides whether reads take row or
 * advisory locks on PostgreSQL and whether long lists may be streamed. Session and brake rows are
 * passed on to SessionSql over the same connection.
 */
#pragma once
// The named operations of Tx in SQL, once for both engines. `Db` is an
// engine's connection: prepare(sql) hands out a cached prepared statement
// (reset, without bindings) with bind/bindText/bindBlob/bindNull/bindIds,
// step/run, changes() and the column getters int64/real/text/blob/isNull.
#include "RecordSql.h"
#include "SessionSql.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace vantorly::server {

// The ID lists the operations bind are sorted and distinct.
inline std::vector<TID> distinctIds(std::span<const TID> ids) {
    // unique() drops equal neighbours only, so the sort has to come first: 7,3,7 becomes 3,7,7 and
    // then 3,7.
    std::vector<TID> v(ids.begin(), ids.end());
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// A statement from prepare() is shared by its SQL text: asking for the same text again resets it
// and clears its bindings. A row loop must therefore be finished before the same operation starts
// again on this connection. Text getters give views into the statement, so a value that is to
// outlast the next step has to be copied out.
template <class Db> class SqlTx final : public Tx {
public:
    // `writing`: the call may change data (and on PostgreSQL holds what it reads).
    SqlTx(Db& db, const Dialect& dialect, bool writing) : db_(db), d_(dialect), writing_(writing) {}

    // True when a user other than exceptId has the name, compared without regard to case. Passing
    // the ID of the user being edited lets that user keep their own name.
    bool userNameTaken(const std::string& name, TID exceptId) override {
        // On PostgreSQL writers run in parallel: a writing call that checks a
        // name holds every other writer's check until it ends, so two calls
        // cannot both find the same new name free.
        if (writing_ && d_.postgres) db_.prepare("SELECT pg_advisory_xact_lock(7401100201)").run();
        // Prepared after the lock is granted, so the check sees what the previous holder
        // committed. The lock belongs to the transaction and goes with its commit or rollback;
        // nothing here releases it.
        auto& st = db_.prepare("SELECT 1 FROM \"User\" WHERE " + d_.equalsNoCase("\"UserName\"", 1) +
                               " AND \"ID\"<>" + d_.param(2) + " LIMIT 1");
        st.bindText(1, name);
        st.bind(2, std::int64_t(exceptId));
        return st.step();
    }
    // Tells whether an active administrator would remain if exceptId lost the role, was made
    // inactive or was deleted. It has to be asked in the same transaction as that change, since
    // the lock lasts no longer. Its key differs from the one for user names, so the two checks do
    // not wait for each other.
    bool otherActiveAdministrator(TID exceptId) override {
        // SQLite runs one writing call at a time; on PostgreSQL the lock
        // makes the count and the change that follows it one step.
        if (writing_ && d_.postgres) db_.prepare("SELECT pg_advisory_xact_lock(7401100202)").run();
        auto& st =
            db_.prepare("SELECT 1 FROM \"User\" WHERE \"Role\"='Administrator' AND \"IsActive\"<>0 AND "
                        "\"ID\"<>" +
                        d_.param(1) + " LIMIT 1");
        st.bind(1, std::int64_t(exceptId));
        return st.step();
    }
    // An inactive user gives the same nullopt as an unknown name. Should several active users
    // match, the lowest ID wins, which keeps the answer the same from call to call.
    std::optional<TOrmUser> activeUserByName(const std::string& name) override {
        const RecordType& t = recordType<TOrmUser>();
        auto& st = db_.prepare(sql(t).select() + "WHERE " + d_.equalsNoCase("\"UserName\"", 1) +
                               " AND \"IsActive\"<>0 ORDER BY \"ID\" LIMIT 1");
        st.bindText(1, name);
        if (!st.step()) return std::nullopt;
        TOrmUser u;
        readRow(st, t, &u);
        return u;
    }
    // nullopt means the user has no row in UserPassword, which is not the same as a row with an
    // empty hash.
    std::optional<std::string> passwordHash(TID user) override {
        auto& st = db_.prepare("SELECT \"Hash\" FROM \"UserPassword\" WHERE \"UserID\"=" + d_.param(1));
        st.bind(1, std::int64_t(user));
        if (!st.step()) return std::nullopt;
        // Copied into a string because text() is a view that ends with the statement's next step
        // or reset.
        return std::string(st.text(0));
    }
    // Inserts or replaces in one statement, so a caller need not know whether a hash exists. ON
    // CONFLICT relies on a unique key on UserID; without one the engine refuses the statement.
    void setPasswordHash(TID user, const std::string& hash) override {
        auto& st =
            db_.prepare("INSERT INTO \"UserPassword\"(\"UserID\",\"Hash\") VALUES(" + d_.param(1) + "," +
                        d_.param(2) + ") ON CONFLICT(\"UserID\") DO UPDATE SET \"Hash\"=excluded.\"Hash\"");
        // The hash is bound as a view, not copied by SQLite, so it must stay unchanged until run()
        // has returned.
        st.bind(1, std::int64_t(user));
        st.bindText(2, hash);
        st.run();
    }
    void removePasswordHash(TID user) override {
        auto& st = db_.prepare("DELETE FROM \"UserPassword\" WHERE \"UserID\"=" + d_.param(1));
        st.bind(1, std::int64_t(user));
        st.run();
    }
    std::size_t passwordHashCount() override {
        auto& st = db_.prepare("SELECT COUNT(*) FROM \"UserPassword\"");
        return st.step() ? std::size_t(st.int64(0)) : 0;
    }
    void activeClientNames(TRawUtf8DynArray& out) override {
        // TRIM removes the joining space when one part is empty: an empty first name with the
        // surname Smith gives "Smith", not " Smith". With both parts empty the result is the empty
        // string, which the WHERE below leaves out. A NULL part makes the whole name NULL, and
        // that row drops out as well.
        const std::string name = "TRIM(\"FirstName\"||' '||\"Surname\")";
        // The byteOrder() suffix is part of the selected expression, so ORDER BY 1 sorts by it
        // too. PostgreSQL accepts with DISTINCT only sort expressions that are in the select list,
        // which is why the column is named by its position.
        auto& st = db_.prepare("SELECT DISTINCT " + name + std::string(d_.byteOrder()) +
                               " FROM \"Client\" WHERE \"IsActive\"<>0 AND " + name + "<>'' ORDER BY 1");
        collectTexts(st, out);
    }

    // The session and brake operations from here on add nothing of their own: sessions() makes a
    // SessionSql for the call, with this transaction's connection, dialect and writing flag, so
    // they run in the same transaction as the record operations.
    void putSession(const StoredSession& s) override { sessions().put(s); }
    std::optional<StoredSession> sessionByHash(std::string_view hash) override { return sessions().get(hash); }
    void touchSession(std::string_view hash, std::int64_t lastUsed) override {
        sessions().touch(hash, lastUsed);
    }
    void confirmSession(std::string_view hash, std::int64_t at) override { sessions().confirm(hash, at); }
    void removeSession(std::string_view hash) override { sessions().remove(hash); }
    void endSessionsOf(TID user, int reason, std::int64_t at) override { sessions().endAllOf(user, reason, at); }
    void renameSessionsOf(const TOrmUser& user) override { sessions().rename(user); }
    void removeSessionsOf(TID user, std::string_view keepHash) override {
        sessions().removeAllOf(user, keepHash);
    }
    std::size_t removeExpiredSessions(std::int64_t now) override { return sessions().removeExpired(now); }
    std::size_t sessionCount() override { return sessions().count(); }
    BrakeRow brakeRow(std::string_view nameKey) override { return sessions().brake(nameKey); }
    void putBrakeRow(const BrakeRow& row) override { sessions().putBrake(row); }
    void removeBrakeRow(std::string_view nameKey) override { sessions().removeBrake(nameKey); }
    std::size_t removeForgottenBrakeRows(std::int64_t before) override {
        return sessions().removeForgottenBrakes(before);
    }
    std::size_t brakeRowCount() override { return sessions().brakeCount(); }

protected:
    // Reads one row into rec, or returns false and leaves rec as it was. In a writing call on
    // PostgreSQL the row stays locked until the transaction ends, so a value read here cannot be
    // changed by another writer before this call updates it.
    bool readRecord(const RecordType& t, TID id, void* rec) override {
        // The writing flag is not part of the cache key, so the kind has to carry it. With one
        // kind for both, whichever call came first on a thread would decide whether later reads
        // lock the row.
        auto& st = db_.prepare(cached(t, writing_ ? ByIdHeld : ById, [&] {
            return sql(t).select() + "WHERE \"ID\"=" + d_.param(1) + lockSuffix();
        }));
        st.bind(1, std::int64_t(id));
        if (!st.step()) return false;
        readRow(st, t, rec);
        return true;
    }
    // In a writing call on PostgreSQL a row that is found is also locked, so it cannot be deleted
    // by another transaction before this one ends. A row that is missing locks nothing.
    bool recordExists(const RecordType& t, TID id) override {
        auto& st = db_.prepare(cached(t, writing_ ? ExistsHeld : Exists, [&] {
            return "SELECT 1 FROM " + sql(t).table() + " WHERE \"ID\"=" + d_.param(1) + lockSuffix();
        }));
        st.bind(1, std::int64_t(id));
        return st.step();
    }
    // The insert answers with a row that holds the new ID, hence step() and not run(). The fields
    // are bound from parameter 1, as the ID is left to the engine.
    TID insertRecord(const RecordType& t, const void* rec) override {
        auto& st = db_.prepare(cached(t, Insert, [&] { return sql(t).insert(false); }));
        bindRecord(st, t, rec, 1, true);
        if (!st.step()) throw StorageError("no ID for the new row of " + std::string(t.table));
        // Read before the second step(), which moves the statement past the row and ends its
        // column values.
        const TID id = st.int64(0);
        // Run the statement to its end: left open, it keeps its statement
        // journal open too, and every later statement of the transaction
        // pays for it (a bulk load of n rows grew as n squared).
        st.step();
        return id;
    }
    // For rows whose ID is already given. The ID takes parameter 1 and the fields follow from 2.
    // On PostgreSQL an explicit ID does not move the identity sequence, so restartIdentity has to
    // follow before rows are inserted without an ID again.
    void insertRecordWithId(const RecordType& t, const void* rec) override {
        auto& st = db_.prepare(cached(t, InsertWithId, [&] { return sql(t).insert(true); }));
        st.bind(1, std::int64_t(t.id(const_cast<void*>(rec))));
        bindRecord(st, t, rec, 2, true);
        st.run();
    }
    // Writes the fields except the creation stamps, which keep the values given at insert. Returns
    // false when no row has the record's ID.
    bool updateRecord(const RecordType& t, const void* rec) override {
        auto& st = db_.prepare(cached(t, Update, [&] { return sql(t).update(); }));
        bindRecord(st, t, rec, 1, false);
        // Finds the parameter number of the ID, which comes after the fields. With five fields,
        // two of them creation stamps, three are bound as 1 to 3 and last ends at 4. The test for
        // a creation stamp must match the one that decides which fields update() lists, or the ID
        // lands on the wrong parameter.
        int last = 1;
        for (const FieldInfo& f : t.fields)
            if (!RecordSql::isCreationStamp(f)) ++last;
        st.bind(last, std::int64_t(t.id(const_cast<void*>(rec))));
        st.run();
        return st.changes() > 0;
    }
    bool removeRecord(const RecordType& t, TID id) override {
        auto& st = db_.prepare(cached(
            t, Remove, [&] { return "DELETE FROM " + sql(t).table() + " WHERE \"ID\"=" + d_.param(1); }));
        st.bind(1, std::int64_t(id));
        st.run();
        return st.changes() > 0;
    }
    // Returns how many rows went, which is less than the length of the list when some IDs have no
    // row.
    std::size_t removeRecords(const RecordType& t, std::span<const TID> ids) override {
        auto& st = db_.prepare("DELETE FROM " + sql(t).table() + " WHERE " + d_.inList("\"ID\"", 1));
        st.bindIds(1, ids);
        st.run();
        return std::size_t(st.changes());
    }
    // Deletes the rows of t that belong to one owner. Document contents sit in a table of their
    // own and are not touched; removeOwnedContents finds them through these rows and so has to run
    // first.
    void removeOwned(const RecordType& t, const FieldInfo& owner, TID id) override {
        auto& st =
            db_.prepare("DELETE FROM " + sql(t).table() + " WHERE " + quoted(owner.name) + "=" + d_.param(1));
        st.bind(1, std::int64_t(id));
        st.run();
    }
    std::size_t countRecords(const RecordType& t) override {
        auto& st = db_.prepare("SELECT COUNT(*) FROM " + sql(t).table());
        return st.step() ? std::size_t(st.int64(0)) : 0;
    }
    // On SQLite the result also covers IDs that were handed out and whose rows are gone: with rows
    // up to 7 and a sequence mark of 12 it is 12. On PostgreSQL it is the highest ID present in
    // the table. An empty table without a mark gives 0.
    TID highestId(const RecordType& t) override {
        std::string given = "COALESCE((SELECT MAX(\"ID\") FROM " + sql(t).table() + "),0)";
        // MAX with two arguments is SQLite's scalar function and gives NULL if either argument is
        // NULL, so both sides are wrapped in COALESCE. The table name is a parameter in this form
        // only, which is why it is bound only for SQLite below.
        if (!d_.postgres)
            given = "MAX(" + given +
                    ",COALESCE((SELECT \"seq\" FROM sqlite_sequence WHERE \"name\"=" + d_.param(1) + "),0))";
        auto& st = db_.prepare("SELECT " + given);
        if (!d_.postgres) st.bindText(1, t.table);
        return st.step() ? st.int64(0) : 0;
    }
    void restartIdentity(const RecordType& t, TID highest) override {
        if (d_.postgres) {
            // The false tells setval that the value has not been used yet, so the next insert gets
            // exactly this number. With highest 40 and a table that reaches 55 it is 56. Taking
            // the larger of the two keeps a low mark from leading to IDs that exist already.
            auto& st = db_.prepare("SELECT setval(pg_get_serial_sequence('" + sql(t).table() +
                                   "','ID'),GREATEST(" + d_.param(1) + ",COALESCE((SELECT MAX(\"ID\") FROM " +
                                   sql(t).table() + "),0))+1,false)");
            st.bind(1, std::int64_t(highest));
            st.run();
            return;
        }
        // SQLite's AUTOINCREMENT follows explicit IDs by itself; a higher mark goes in its table.
        auto& st = db_.prepare("UPDATE sqlite_sequence SET \"seq\"=MAX(\"seq\"," + d_.param(1) +
                               ") WHERE \"name\"=" + d_.param(2));
        st.bind(1, std::int64_t(highest));
        st.bindText(2, t.table);
        st.run();
    }
    std::size_t countDocContents(const RecordType& t) override {
        auto& st = db_.prepare("SELECT COUNT(*) FROM " + sql(t).contentTable());
        return st.step() ? std::size_t(st.int64(0)) : 0;
    }
    // Clears out first, so an earlier content does not mix with the result. append() then supplies
    // the place into which visitRows reads the next row.
    void listRecords(const RecordType& t, const ListFilter& filter, void* out) override {
        t.clear(out);
        visitRows(listStatement(t, filter), t, [&] { return t.append(out); });
    }
    void writeRecords(const RecordType& t, const ListFilter& filter, wire::JsonWriter& w) override {
        writeRows(listStatement(t, filter), t, w);
    }
    void listOwned(const RecordType& t, const FieldInfo& owner, std::span<const TID> ids,
                   void* out) override {
        t.clear(out);
        // Comes after clear(), so an empty list of owners gives an empty result without a query.
        if (ids.empty()) return;
        const std::vector<TID> list = distinctIds(ids);
        visitRows(ownedStatement(t, owner, list), t, [&] { return t.append(out); });
    }
    void writeOwned(const RecordType& t, const FieldInfo& owner, std::span<const TID> ids,
                    wire::JsonWriter& w) override {
        // With no owners nothing at all is written to w; an enclosing array or object is the
        // caller's matter.
        if (ids.empty()) return;
        const std::vector<TID> list = distinctIds(ids);
        writeRows(ownedStatement(t, owner, list), t, w);
    }
    void listNewestRecords(const RecordType& t, std::int64_t limit, void* out) override {
        t.clear(out);
        visitRows(newestStatement(t, limit), t, [&] { return t.append(out); });
    }
    void writeNewestRecords(const RecordType& t, std::int64_t limit, wire::JsonWriter& w) override {
        writeRows(newestStatement(t, limit), t, w);
    }
    void listNewestOwnedRecords(const RecordType& t, const FieldInfo& owner, TID id, void* out) override {
        t.clear(out);
        visitRows(newestOwnedStatement(t, owner, id), t, [&] { return t.append(out); });
    }
    void writeNewestOwnedRecords(const RecordType& t, const FieldInfo& owner, TID id,
                                 wire::JsonWriter& w) override {
        writeRows(newestOwnedStatement(t, owner, id), t, w);
    }
    // Empty texts are left out, and so are NULLs, because a comparison with NULL is not true.
    // activeOnly needs a record type with an IsActive column.
    void distinctTextValues(const RecordType& t, const FieldInfo& f, bool activeOnly,
                            TRawUtf8DynArray& out) override {
        const std::string c = quoted(f.name);
        auto& st =
            db_.prepare("SELECT DISTINCT " + c + std::string(d_.byteOrder()) + " FROM " + sql(t).table() +
                        " WHERE " + c + "<>''" + (activeOnly ? " AND \"IsActive\"<>0" : "") + " ORDER BY 1");
        collectTexts(st, out);
    }
    void distinctNumberValues(const RecordType& t, const FieldInfo& f,
                              std::vector<FieldValue>& out) override {
        out.clear();
        // SQLite sorts NULL before the numbers and PostgreSQL after them; NULLS FIRST gives both
        // engines the same order.
        auto& st = db_.prepare("SELECT DISTINCT " + quoted(f.name) + " FROM " + sql(t).table() +
                               " ORDER BY 1" + (d_.postgres ? " NULLS FIRST" : ""));
        while (st.step()) {
            // Currency is stored as its raw integer and read back as such, without passing through
            // a double. For the other kinds NULL becomes NaN, the same pairing that setFieldOfMany
            // uses in the other direction.
            if (f.kind == FieldKind::Currency)
                out.emplace_back(Currency::fromRaw(st.int64(0)));
            else
                out.emplace_back(st.isNull(0) ? std::numeric_limits<double>::quiet_NaN() : st.real(0));
        }
    }
    // Compares with a plain equals sign, unlike textTaken, which trims spaces and ignores case.
    std::int64_t countTextEqual(const RecordType& t, const FieldInfo& f, const std::string& text) override {
        auto& st = db_.prepare("SELECT COUNT(*) FROM " + sql(t).table() + " WHERE " + quoted(f.name) + "=" +
                               d_.param(1));
        st.bindText(1, text);
        return st.step() ? st.int64(0) : 0;
    }
    bool textTaken(const RecordType& t, const FieldInfo& f, const std::string& name, TID exceptId) override {
        // As userNameTaken: on PostgreSQL a writing call's check holds the
        // other writers' checks of the table until it ends.
        if (writing_ && d_.postgres) {
            // Bin and Supplier have keys of their own, so checks on one do not hold up the other.
            // The remaining tables share the last key: their checks may wait for one another, but
            // two writers checking the same table still cannot overlap.
            const std::int64_t key = t.table == "Bin"        ? 7401100203
                                     : t.table == "Supplier" ? 7401100204
                                                             : 7401100209;
            auto& lock = db_.prepare("SELECT pg_advisory_xact_lock(" + d_.param(1) + ")");
            lock.bind(1, key);
            lock.run();
        }
        // trim() drops spaces only, on both engines; the name is trimmed here.
        auto& st = db_.prepare("SELECT 1 FROM " + sql(t).table() + " WHERE " +
                               d_.equalsNoCase("trim(" + quoted(f.name) + ")", 1) + " AND \"ID\"<>" +
                               d_.param(2) + " LIMIT 1");
        const std::size_t first = name.find_first_not_of(' ');
        // For a name of "  Box A " the first non-space is at 2 and the last at 6, so 6-2+1 = 5
        // characters remain: "Box A". A name of spaces alone gives an empty view that still points
        // into the string. A default string_view has a null pointer, which SQLite would bind as
        // NULL, and a comparison with NULL matches no row.
        const std::string_view trimmed =
            first == std::string::npos
                ? std::string_view(name).substr(0, 0) // empty, not NULL
                : std::string_view(name).substr(first, name.find_last_not_of(' ') - first + 1);
        st.bindText(1, trimmed); // a view into `name`, which outlives the statement's step
        st.bind(2, std::int64_t(exceptId));
        return st.step();
    }
    // In a writing call on PostgreSQL the rows found stay locked, so the list still holds when the
    // caller changes them. The query sets no order, so callers cannot count on one.
    std::vector<TID> idsWithTextValue(const RecordType& t, const FieldInfo& f,
                                      const std::string& text) override {
        auto& st = db_.prepare("SELECT \"ID\" FROM " + sql(t).table() + " WHERE " + quoted(f.name) + "=" +
                               d_.param(1) + lockSuffix());
        st.bindText(1, text);
        std::vector<TID> ids;
        while (st.step())
            ids.push_back(st.int64(0));
        return ids;
    }
    // Stamps EditedOn but leaves EditedBy alone. Afterwards the rows no longer carry the old text,
    // so a caller that needs their IDs has to fetch them with idsWithTextValue beforehand.
    void replaceTextValue(const RecordType& t, const FieldInfo& f, const std::string& from,
                          const std::string& to, TTimeLog now) override {
        auto& st =
            db_.prepare("UPDATE " + sql(t).table() + " SET " + quoted(f.name) + "=" + d_.param(1) +
                        ",\"EditedOn\"=" + d_.param(2) + " WHERE " + quoted(f.name) + "=" + d_.param(3));
        st.bindText(1, to);
        st.bind(2, now.value);
        st.bindText(3, from);
        st.run();
    }
    // Sets one field to the same value in many rows and stamps who did it and when. The result
    // counts the rows matched by ID, including those that already held the value.
    std::size_t setFieldOfMany(const RecordType& t, const FieldInfo& f, std::span<const TID> ids,
                               const FieldValue& value, const std::string& usr, TTimeLog now) override {
        auto& st = db_.prepare("UPDATE " + sql(t).table() + " SET " + quoted(f.name) + "=" + d_.param(1) +
                               ",\"EditedBy\"=" + d_.param(2) + ",\"EditedOn\"=" + d_.param(3) + " WHERE " +
                               d_.inList("\"ID\"", 4));
        // The alternative held by the variant picks the bind: text as it is, Currency as its raw
        // integer, a double as a number. NaN stands for "no value" and is stored as NULL, so
        // distinctNumberValues gives it back as NaN.
        if (auto* s = std::get_if<std::string>(&value))
            st.bindText(1, *s);
        else if (auto* c = std::get_if<Currency>(&value))
            st.bind(1, c->raw());
        else if (double v = std::get<double>(value); std::isnan(v))
            st.bindNull(1);
        else
            st.bind(1, v);
        st.bindText(2, usr);
        st.bind(3, now.value);
        // The list comes last, after the three values, to match the 4 given to inList above.
        st.bindIds(4, ids);
        st.run();
        return std::size_t(st.changes());
    }
    // The sum is made inside the UPDATE, so no earlier read can go stale between reading and
    // writing. A NULL field stays NULL, as NULL plus a number is NULL. Like setDouble it leaves
    // EditedOn alone; touchRecord is the operation that stamps a row.
    void addToDouble(const RecordType& t, const FieldInfo& f, TID id, double delta) override {
        auto& st = db_.prepare("UPDATE " + sql(t).table() + " SET " + quoted(f.name) + "=" + quoted(f.name) +
                               "+" + d_.param(1) + " WHERE \"ID\"=" + d_.param(2));
        st.bind(1, delta);
        st.bind(2, std::int64_t(id));
        st.run();
    }
    void setDouble(const RecordType& t, const FieldInfo& f, TID id, double value) override {
        auto& st = db_.prepare("UPDATE " + sql(t).table() + " SET " + quoted(f.name) + "=" + d_.param(1) +
                               " WHERE \"ID\"=" + d_.param(2));
        st.bind(1, value);
        st.bind(2, std::int64_t(id));
        st.run();
    }
    // Changes the stamp alone. False means that no row has this ID.
    bool touchRecord(const RecordType& t, TID id, TTimeLog now) override {
        auto& st = db_.prepare("UPDATE " + sql(t).table() + " SET \"EditedOn\"=" + d_.param(1) +
                               " WHERE \"ID\"=" + d_.param(2));
        st.bind(1, now.value);
        st.bind(2, std::int64_t(id));
        st.run();
        return st.changes() > 0;
    }
    TTimeLog latestStamp(const RecordType& t, std::span<const TID> ids) override {
        // Row by row rather than MAX(): in a writing call on PostgreSQL the
        // rows are held (FOR UPDATE takes no aggregate), so no other writer
        // stamps one of them later before this call's change.
        auto& st = db_.prepare("SELECT \"EditedOn\" FROM " + sql(t).table() + " WHERE " +
                               d_.inList("\"ID\"", 1) + lockSuffix());
        st.bindIds(1, ids);
        // The starting value is also the answer when none of the IDs has a row.
        TTimeLog latest{0};
        while (st.step())
            latest = std::max(latest, TTimeLog{st.int64(0)});
        return latest;
    }
    std::int64_t nextLine(const RecordType& t, const FieldInfo& owner, TID id) override {
        auto& st = db_.prepare("SELECT COALESCE(MAX(\"LineNo\"),0)+1 FROM " + sql(t).table() + " WHERE " +
                               quoted(owner.name) + "=" + d_.param(1));
        st.bind(1, std::int64_t(id));
        return st.step() ? st.int64(0) : 1;
    }
    // A plain insert, with no ON CONFLICT as in setPasswordHash, so it does not replace a content
    // that is already there; removeDocContent comes first in that case.
    void putDocContent(const RecordType& t, TID doc, std::string_view bytes) override {
        auto& st = db_.prepare("INSERT INTO " + sql(t).contentTable() + "(\"DocID\",\"Content\") VALUES(" +
                               d_.param(1) + "," + d_.param(2) + ")");
        st.bind(1, std::int64_t(doc));
        // SQLite is given the address of the bytes and makes no copy, so they must stay valid
        // until run() returns.
        st.bindBlob(2, bytes);
        st.run();
    }
    // Returns false, with out unchanged, when the document has no content row. An empty content
    // returns true and an empty string.
    bool getDocContent(const RecordType& t, TID doc, std::string& out) override {
        // Where the engine reads a blob in place (SQLite, by the DocID that is
        // the row's key), the content is not first copied out whole.
        if constexpr (requires { db_.readBlob("", "", std::int64_t(), out); })
            return db_.readBlob((std::string(t.table) + "Content").c_str(), "Content", std::int64_t(doc),
                                out);
        auto& st = db_.prepare("SELECT \"Content\" FROM " + sql(t).contentTable() +
                               " WHERE \"DocID\"=" + d_.param(1));
        st.bind(1, std::int64_t(doc));
        if (!st.step()) return false;
        // The view from blob() belongs to the statement's current row, so the bytes are copied
        // before the statement is used again.
        out.assign(st.blob(0));
        return true;
    }
    void removeDocContent(const RecordType& t, TID doc) override {
        auto& st = db_.prepare("DELETE FROM " + sql(t).contentTable() + " WHERE \"DocID\"=" + d_.param(1));
        st.bind(1, std::int64_t(doc));
        st.run();
    }
    // The documents are looked up through their owner column, so their rows must still be there.
    // Once removeOwned has run, the subquery finds nothing and the contents would stay behind.
    void removeOwnedContents(const RecordType& t, const FieldInfo& owner, TID id) override {
        auto& st =
            db_.prepare("DELETE FROM " + sql(t).contentTable() + " WHERE \"DocID\" IN (SELECT \"ID\" FROM " +
                        sql(t).table() + " WHERE " + quoted(owner.name) + "=" + d_.param(1) + ")");
        st.bind(1, std::int64_t(id));
        st.run();
    }

private:
    RecordSql sql(const RecordType& t) const { return RecordSql{t, d_}; }
    SessionSql<Db> sessions() { return SessionSql<Db>{db_, d_, writing_}; }

    // The texts of the per-record statements, built once per thread, record
    // type, dialect and kind (a write of one record would otherwise spend
    // longer building its SQL text than SQLite spends running it).
    enum Kind { ById, ByIdHeld, Exists, ExistsHeld, Insert, InsertWithId, Update, Remove };
    // Being per thread, the map needs no lock. The key holds the address of the RecordType, so a
    // type must keep one address for as long as the thread runs. The returned reference stays good
    // because a std::map does not move its entries when others are added. build() runs only when
    // the key is new, so its text may depend on nothing beyond type, engine and kind.
    template <class Build> const std::string& cached(const RecordType& t, Kind kind, Build&& build) const {
        thread_local std::map<std::tuple<const RecordType*, bool, int>, std::string> texts;
        const auto key = std::make_tuple(&t, d_.postgres, int(kind));
        auto it = texts.find(key);
        if (it == texts.end()) it = texts.emplace(key, build()).first;
        return it->second;
    }

    // Runs a prepared SELECT of RecordSql::select(): each row read into target().
    template <class St, class Target> static void visitRows(St& st, const RecordType& t, Target&& target) {
        // target() is called once per row, after the step has succeeded, so append() adds no
        // record for the end of the rows.
        while (st.step())
            readRow(st, t, target());
    }
    // Runs a prepared SELECT of RecordSql::select(): each row written into w.
    template <class St> static void writeRows(St& st, const RecordType& t, wire::JsonWriter& w) {
        while (st.step())
            writeRow(w, st, t);
    }
    // Builds the WHERE from the conditions that the filter sets, then binds their values. The
    // column names come from the record type's own fields, found by the filter's names, and the
    // values travel as parameters.
    auto& listStatement(const RecordType& t, const ListFilter& filter) {
        std::string where;
        int p = 1;
        auto add = [&](const std::string& cond) { where += (where.empty() ? "WHERE " : " AND ") + cond; };
        if (filter.activeOnly) add("\"IsActive\"<>0");
        if (!filter.statusColumn.empty()) add(d_.bitTest(quoted(t.field(filter.statusColumn).name), p++));
        if (!filter.equalColumn.empty()) add(quoted(t.field(filter.equalColumn).name) + "=" + d_.param(p++));
        auto& st = db_.prepare(sql(t).select() + where + " ORDER BY \"ID\"");
        // The second pass has to test the same conditions in the same order as the first, so that
        // the numbers agree. With both columns set, the status bits are parameter 1 and the equal
        // value 2; with the equal column alone, its value is 1.
        p = 1;
        if (!filter.statusColumn.empty()) st.bind(p++, std::int64_t(filter.statusBits));
        if (!filter.equalColumn.empty()) st.bind(p++, filter.equalValue);
        return streamed(st);
    }
    // Rows whose owner is in the list (distinct IDs), ordered by ID. On
    // SQLite a long list is read by one pass over the table in ID order (the
    // list looked up per row), not through the owner index and a sort of
    // every matching row by ID.
    auto& ownedStatement(const RecordType& t, const FieldInfo& owner, const std::vector<TID>& ids) {
        // The unary plus keeps SQLite from using an index on the owner column. A list of 1000 IDs
        // still goes through the index; 1001 switches to the pass over the table.
        const bool scan = !d_.postgres && ids.size() > LongOwnerList;
        auto& st = db_.prepare(sql(t).select() + "WHERE " +
                               d_.inList((scan ? "+" : "") + quoted(owner.name), 1) + " ORDER BY \"ID\"");
        st.bindIds(1, ids);
        return streamed(st);
    }
    auto& newestOwnedStatement(const RecordType& t, const FieldInfo& owner, TID id) {
        auto& st = db_.prepare(sql(t).select() + "WHERE " + quoted(owner.name) + "=" + d_.param(1) +
                               " ORDER BY \"ID\" DESC");
        st.bind(1, std::int64_t(id));
        return st;
    }
    // A limit of zero or less means all rows. The LIMIT clause and its parameter are then both
    // absent, and binding a value that the text has no place for would fail.
    auto& newestStatement(const RecordType& t, std::int64_t limit) {
        auto& st = db_.prepare(sql(t).select() + "ORDER BY \"ID\" DESC" +
                               (limit > 0 ? " LIMIT " + d_.param(1) : ""));
        if (limit > 0) st.bind(1, limit);
        return streamed(st);
    }
    // A list read outside a writing call comes row by row where the engine
    // can stream it (PostgreSQL: PgStatement::streamRows).
    template <class St> St& streamed(St& st) const {
        // Statements without a streamRows() skip this at compile time. The builders above call
        // streamed() after the last bind, just before the rows are read.
        if constexpr (requires { st.streamRows(); })
            if (!writing_) st.streamRows();
        return st;
    }
    static constexpr std::size_t LongOwnerList = 1000;
    // Begins with a space so that it can follow a condition directly, and has to be the last part
    // of the SELECT. SQLite has no FOR UPDATE, so there the text stays empty.
    std::string lockSuffix() const { return writing_ && d_.postgres ? " FOR UPDATE" : ""; }

    template <class St> static void collectTexts(St& st, TRawUtf8DynArray& out) {
        out.clear();
        while (st.step())
            out.emplace_back(st.text(0));
    }

    // The connection and the dialect are borrowed: both must outlive this object. writing_ is set
    // once by the constructor and has to match the kind of transaction that is open, because the
    // locks above depend on it.
    Db& db_;
    const Dialect& d_;
    bool writing_;
};

} // namespace vantorly::server
