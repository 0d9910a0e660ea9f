#pragma once
// The server's storage behind one interface. The services say what they need
// in named, typed operations (read by ID, list by owner IDs, list by status
// set, distinct values of a field, set one field of many IDs, the next line
// number, a document's content, a password hash, ...); an engine turns them
// into its own SQL. Two engines: SQLite (a file; the default) and PostgreSQL
// (a postgresql:// URL). Every service call runs in exactly one transaction,
// so a call that fails changes nothing.
#include "Records.h"
#include "SessionRows.h"
#include "SharedArrays.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantorly::wire {
class JsonWriter;
}

namespace vantorly::server {

// Every failure of the database, whichever engine, reaches the dispatcher as this.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What an answer says of a storage failure: a generic text with a short
// reference ("DB-1a2b3c4d"). The failure itself (the database's message, the
// SQL it ran) goes on the server's log (stderr) under that reference, on one
// line, and never into an answer. `where` names the call.
std::string reportStorageError(const StorageError& error, std::string_view where);

// A record class as the engines see it: its table, its field table and how to
// reach the ID and append to a list of it. The table is named after the class
// without "TOrm".
struct RecordType {
    std::string_view table;
    std::span<const FieldInfo> fields;
    TID& (*id)(void* record);
    void* (*append)(void* vector); // std::vector<R>*: appends a default record, returns it
    void (*clear)(void* vector);

    // The field of that name; throws std::logic_error for a name the table lacks
    // (column names in the services are ours, never taken from a request).
    const FieldInfo& field(std::string_view name) const;
};

template <class R> const RecordType& recordType() {
    static const RecordType type{
        RecordClassName<R>.substr(4),
        fieldsOf<R>(),
        [](void* r) -> TID& { return static_cast<R*>(r)->ID; },
        [](void* v) -> void* { return &static_cast<std::vector<R>*>(v)->emplace_back(); },
        [](void* v) { static_cast<std::vector<R>*>(v)->clear(); },
    };
    return type;
}

template <class R> std::string_view tableName() { return recordType<R>().table; }

inline bool isAuditField(std::string_view name) {
    return name == "CreatedOn" || name == "CreatedBy" || name == "EditedOn" || name == "EditedBy";
}

// Which rows a list holds; they always come ordered by ID.
struct ListFilter {
    bool activeOnly = false;       // only rows whose "IsActive" is set
    std::string_view statusColumn; // when set: rows whose status ordinal is in statusBits
    std::uint64_t statusBits = 0;
    std::string_view equalColumn; // when set: rows whose integer column equals equalValue
    std::int64_t equalValue = 0;
};

// A value for one field of a batch edit.
using FieldValue = std::variant<std::string, Currency, double>;

// The operations one call can use, all inside the call's transaction. In a
// writing call, read() and exists() also hold the record against other
// writers until the call ends (on an engine whose writers run in parallel),
// so a check and the change it allows see the same record.
class Tx {
public:
    virtual ~Tx() = default;

    // ---- records -----------------------------------------------------------
    template <class R> std::optional<R> read(TID id) {
        std::optional<R> rec(std::in_place);
        if (!readRecord(recordType<R>(), id, &*rec)) rec.reset();
        return rec;
    }
    template <class R> bool exists(TID id) { return recordExists(recordType<R>(), id); }
    // Stores the record under a new ID (the record's own ID is ignored) and returns it.
    template <class R> TID insert(const R& rec) { return insertRecord(recordType<R>(), &rec); }
    // Stores the record under the ID it carries (moving data with its IDs).
    template <class R> void insertWithId(const R& rec) { insertRecordWithId(recordType<R>(), &rec); }
    // Every field but the creation stamps; false for an unknown ID.
    template <class R> bool update(const R& rec) { return updateRecord(recordType<R>(), &rec); }
    template <class R> bool remove(TID id) { return removeRecord(recordType<R>(), id); }
    // Removes the listed records (IDs distinct); returns how many there were.
    template <class R> std::size_t removeMany(std::span<const TID> ids) {
        return removeRecords(recordType<R>(), ids);
    }
    // Removes the records whose owner column holds `owner`.
    template <class R> void removeByOwner(std::string_view ownerColumn, TID owner) {
        const RecordType& t = recordType<R>();
        removeOwned(t, t.field(ownerColumn), owner);
    }
    template <class R> std::size_t count() { return countRecords(recordType<R>()); }
    // The highest ID the table ever handed out (deleted rows included where
    // the engine remembers them).
    template <class R> TID highestIdGiven() { return highestId(recordType<R>()); }
    // Makes the next new ID of a table follow both `highest` and every
    // stored ID (after insertWithId).
    template <class R> void restartIdsAfter(TID highest) { restartIdentity(recordType<R>(), highest); }

    // ---- lists (ordered by ID) -----------------------------------------------
    template <class R> void list(const ListFilter& filter, std::vector<R>& out) {
        listRecords(recordType<R>(), filter, &out);
    }
    template <class R>
    void listByOwners(std::string_view ownerColumn, std::span<const TID> owners, std::vector<R>& out) {
        const RecordType& t = recordType<R>();
        listOwned(t, t.field(ownerColumn), owners, &out);
    }
    // List answers: the rows of list(), listByOwners() and listNewest()
    // written into `w` as JSON objects, in their order and in exactly the
    // bytes wire::write gives their records, straight from the rows (no
    // record is built).
    template <class R> void writeList(const ListFilter& filter, wire::JsonWriter& w) {
        writeRecords(recordType<R>(), filter, w);
    }
    template <class R>
    void writeByOwners(std::string_view ownerColumn, std::span<const TID> owners, wire::JsonWriter& w) {
        const RecordType& t = recordType<R>();
        writeOwned(t, t.field(ownerColumn), owners, w);
    }
    template <class R> void writeNewest(std::int64_t limit, wire::JsonWriter& w) {
        writeNewestRecords(recordType<R>(), limit, w);
    }
    // The records whose owner column holds `owner`, newest (highest ID)
    // first: as records, and as listNewest's rows into `w`.
    template <class R> void listNewestOwned(std::string_view ownerColumn, TID owner, std::vector<R>& out) {
        const RecordType& t = recordType<R>();
        listNewestOwnedRecords(t, t.field(ownerColumn), owner, &out);
    }
    template <class R> void writeNewestOwned(std::string_view ownerColumn, TID owner, wire::JsonWriter& w) {
        const RecordType& t = recordType<R>();
        writeNewestOwnedRecords(t, t.field(ownerColumn), owner, w);
    }
    // The newest first; limit <= 0: all.
    template <class R> void listNewest(std::int64_t limit, std::vector<R>& out) {
        listNewestRecords(recordType<R>(), limit, &out);
    }

    // ---- fields --------------------------------------------------------------
    // Distinct non-empty texts of a column, sorted by bytes.
    template <class R> void distinctTexts(std::string_view column, bool activeOnly, TRawUtf8DynArray& out) {
        const RecordType& t = recordType<R>();
        distinctTextValues(t, t.field(column), activeOnly, out);
    }
    // Distinct values of a Currency or Double column, ascending.
    template <class R> void distinctNumbers(std::string_view column, std::vector<FieldValue>& out) {
        const RecordType& t = recordType<R>();
        distinctNumberValues(t, t.field(column), out);
    }
    template <class R> std::int64_t countEqual(std::string_view column, const std::string& text) {
        const RecordType& t = recordType<R>();
        return countTextEqual(t, t.field(column), text);
    }
    // The IDs of the records holding exactly this text in a column (held
    // for the rest of a writing call on PostgreSQL, as latestEditedOn).
    template <class R> std::vector<TID> idsWithText(std::string_view column, const std::string& text) {
        const RecordType& t = recordType<R>();
        return idsWithTextValue(t, t.field(column), text);
    }
    // Rewrites the text `from` to `to` in a column, wherever it occurs, and
    // sets EditedOn of the rewritten records to `now` (EditedBy stays).
    template <class R>
    void replaceText(std::string_view column, const std::string& from, const std::string& to, TTimeLog now) {
        const RecordType& t = recordType<R>();
        replaceTextValue(t, t.field(column), from, to, now);
    }
    // Sets one field, EditedBy and EditedOn on the listed records (IDs
    // distinct); returns how many were changed.
    template <class R>
    std::size_t setField(std::span<const TID> ids, const FieldInfo& field, const FieldValue& value,
                         const std::string& usr, TTimeLog now) {
        return setFieldOfMany(recordType<R>(), field, ids, value, usr, now);
    }
    // Adds delta to a Double column of one record (no audit fields change).
    template <class R> void addToNumber(TID id, std::string_view column, double delta) {
        const RecordType& t = recordType<R>();
        addToDouble(t, t.field(column), id, delta);
    }
    // Sets a Double column of one record (no audit fields change).
    template <class R> void setNumber(TID id, std::string_view column, double value) {
        const RecordType& t = recordType<R>();
        setDouble(t, t.field(column), id, value);
    }
    // Sets EditedOn only; false for an unknown ID.
    template <class R> bool touch(TID id, TTimeLog now) { return touchRecord(recordType<R>(), id, now); }
    // The latest EditedOn of the listed records (0 for none).
    template <class R> TTimeLog latestEditedOn(std::span<const TID> ids) {
        return latestStamp(recordType<R>(), ids);
    }

    // ---- lines ---------------------------------------------------------------
    // The owner's next line number: the highest stored plus one (1 for none).
    template <class Item> std::int64_t nextLineNo(std::string_view ownerColumn, TID owner) {
        const RecordType& t = recordType<Item>();
        return nextLine(t, t.field(ownerColumn), owner);
    }

    // ---- document contents (kept apart from the document records) ------------
    template <class Doc> void putContent(TID doc, std::string_view bytes) {
        putDocContent(recordType<Doc>(), doc, bytes);
    }
    template <class Doc> bool getContent(TID doc, std::string& out) {
        return getDocContent(recordType<Doc>(), doc, out);
    }
    template <class Doc> void removeContent(TID doc) { removeDocContent(recordType<Doc>(), doc); }
    template <class Doc> std::size_t contentCount() { return countDocContents(recordType<Doc>()); }
    // The contents of every document whose owner column holds `owner`.
    template <class Doc> void removeContentsOf(std::string_view ownerColumn, TID owner) {
        const RecordType& t = recordType<Doc>();
        removeOwnedContents(t, t.field(ownerColumn), owner);
    }

    // ---- names that stock refers to (bins, suppliers) --------------------------
    // True when a record other than exceptId (0: any) holds `name` in the text
    // column, compared as NameKey compares (ASCII case and surrounding spaces
    // aside), inactive records included. In a writing call it holds every
    // other writing call's check of the same table until the call ends, so
    // the check and the insert or rename it allows are one step.
    template <class R> bool nameTaken(std::string_view column, const std::string& name, TID exceptId) {
        const RecordType& t = recordType<R>();
        return textTaken(t, t.field(column), name, exceptId);
    }

    // ---- users and password hashes (kept apart from the user records) --------
    // True when another user (not exceptId) has this name without regard to
    // ASCII case. In a writing call the names stay as seen until the call ends.
    virtual bool userNameTaken(const std::string& name, TID exceptId) = 0;
    // The first active user of that name without regard to ASCII case.
    virtual std::optional<TOrmUser> activeUserByName(const std::string& name) = 0;
    // True when an active user other than exceptId has the role
    // "Administrator". In a writing call it holds every other writing call's
    // check until the call ends, so two calls cannot each remove one of the
    // last two administrators.
    virtual bool otherActiveAdministrator(TID exceptId) = 0;
    virtual std::optional<std::string> passwordHash(TID user) = 0;
    virtual void setPasswordHash(TID user, const std::string& hash) = 0;
    virtual void removePasswordHash(TID user) = 0;
    virtual std::size_t passwordHashCount() = 0;
    // "First Surname" of the active clients: distinct, non-empty, sorted by bytes.
    virtual void activeClientNames(TRawUtf8DynArray& out) = 0;

    // ---- sessions and the login brake (tables of their own; Sessions.h) -----
    virtual void putSession(const StoredSession& s) = 0;
    // The session of that token hash with its user's record as it stands.
    virtual std::optional<StoredSession> sessionByHash(std::string_view hash) = 0;
    // A later last use (an earlier one than stored changes nothing).
    virtual void touchSession(std::string_view hash, std::int64_t lastUsed) = 0;
    virtual void confirmSession(std::string_view hash, std::int64_t at) = 0;
    virtual void removeSession(std::string_view hash) = 0;
    // The user's live sessions end for `reason` (told until their idle time after `at`).
    virtual void endSessionsOf(TID user, int reason, std::int64_t at) = 0;
    // The user's live sessions take the record's names and role.
    virtual void renameSessionsOf(const TOrmUser& user) = 0;
    // Every session of the user but the one of keepHash goes.
    virtual void removeSessionsOf(TID user, std::string_view keepHash) = 0;
    // Removes the rows whose time ran out at `now`; answers how many.
    virtual std::size_t removeExpiredSessions(std::int64_t now) = 0;
    virtual std::size_t sessionCount() = 0;
    // A name's brake row (made when missing; held in a writing call).
    virtual BrakeRow brakeRow(std::string_view nameKey) = 0;
    virtual void putBrakeRow(const BrakeRow& row) = 0;
    virtual void removeBrakeRow(std::string_view nameKey) = 0;
    // Removes rows with nothing counted and rows without an attempt since `before`.
    virtual std::size_t removeForgottenBrakeRows(std::int64_t before) = 0;
    virtual std::size_t brakeRowCount() = 0;

protected:
    virtual bool readRecord(const RecordType& t, TID id, void* rec) = 0;
    virtual bool recordExists(const RecordType& t, TID id) = 0;
    virtual TID insertRecord(const RecordType& t, const void* rec) = 0;
    virtual void insertRecordWithId(const RecordType& t, const void* rec) = 0;
    virtual bool updateRecord(const RecordType& t, const void* rec) = 0;
    virtual bool removeRecord(const RecordType& t, TID id) = 0;
    virtual std::size_t removeRecords(const RecordType& t, std::span<const TID> ids) = 0;
    virtual void removeOwned(const RecordType& t, const FieldInfo& owner, TID id) = 0;
    virtual std::size_t countRecords(const RecordType& t) = 0;
    virtual TID highestId(const RecordType& t) = 0;
    virtual void restartIdentity(const RecordType& t, TID highest) = 0;
    virtual std::size_t countDocContents(const RecordType& t) = 0;
    virtual void listRecords(const RecordType& t, const ListFilter& filter, void* out) = 0;
    virtual void listOwned(const RecordType& t, const FieldInfo& owner, std::span<const TID> ids,
                           void* out) = 0;
    virtual void listNewestRecords(const RecordType& t, std::int64_t limit, void* out) = 0;
    virtual void writeRecords(const RecordType& t, const ListFilter& filter, wire::JsonWriter& w) = 0;
    virtual void writeOwned(const RecordType& t, const FieldInfo& owner, std::span<const TID> ids,
                            wire::JsonWriter& w) = 0;
    virtual void writeNewestRecords(const RecordType& t, std::int64_t limit, wire::JsonWriter& w) = 0;
    virtual void listNewestOwnedRecords(const RecordType& t, const FieldInfo& owner, TID id, void* out) = 0;
    virtual void writeNewestOwnedRecords(const RecordType& t, const FieldInfo& owner, TID id,
                                         wire::JsonWriter& w) = 0;
    virtual void distinctTextValues(const RecordType& t, const FieldInfo& f, bool activeOnly,
                                    TRawUtf8DynArray& out) = 0;
    virtual void distinctNumberValues(const RecordType& t, const FieldInfo& f,
                                      std::vector<FieldValue>& out) = 0;
    virtual std::int64_t countTextEqual(const RecordType& t, const FieldInfo& f, const std::string& text) = 0;
    virtual bool textTaken(const RecordType& t, const FieldInfo& f, const std::string& name,
                           TID exceptId) = 0;
    virtual std::vector<TID> idsWithTextValue(const RecordType& t, const FieldInfo& f,
                                              const std::string& text) = 0;
    virtual void replaceTextValue(const RecordType& t, const FieldInfo& f, const std::string& from,
                                  const std::string& to, TTimeLog now) = 0;
    virtual std::size_t setFieldOfMany(const RecordType& t, const FieldInfo& f, std::span<const TID> ids,
                                       const FieldValue& value, const std::string& usr, TTimeLog now) = 0;
    virtual void addToDouble(const RecordType& t, const FieldInfo& f, TID id, double delta) = 0;
    virtual void setDouble(const RecordType& t, const FieldInfo& f, TID id, double value) = 0;
    virtual bool touchRecord(const RecordType& t, TID id, TTimeLog now) = 0;
    virtual TTimeLog latestStamp(const RecordType& t, std::span<const TID> ids) = 0;
    virtual std::int64_t nextLine(const RecordType& t, const FieldInfo& owner, TID id) = 0;
    virtual void putDocContent(const RecordType& t, TID doc, std::string_view bytes) = 0;
    virtual bool getDocContent(const RecordType& t, TID doc, std::string& out) = 0;
    virtual void removeDocContent(const RecordType& t, TID doc) = 0;
    virtual void removeOwnedContents(const RecordType& t, const FieldInfo& owner, TID id) = 0;
};

// One database engine: runs a call's operations in a transaction of its own.
class Engine {
public:
    virtual ~Engine() = default;
    virtual void read(const std::function<void(Tx&)>& call) = 0;
    // Commits when the call returns true, else rolls it back.
    virtual void write(const std::function<bool(Tx&)>& call) = 0;
    // Refreshes the planner's statistics (after a bulk load).
    virtual void analyze() = 0;
    // The engine's name for messages ("SQLite", "PostgreSQL").
    virtual std::string_view name() const = 0;
};

// SQLite on a file (created when missing) / PostgreSQL at a connection URL.
// `checkpointPages`: the WAL's length at which a checkpoint is started.
std::unique_ptr<Engine> openSqliteEngine(const std::string& path, std::size_t checkpointPages = 8192);
std::unique_ptr<Engine> openPostgresEngine(const std::string& url);

// True for a PostgreSQL connection URL (postgresql:// or postgres://).
bool isPostgresUrl(std::string_view db);

class Store {
public:
    static constexpr int SchemaVersion = 3;

    // A postgresql:// URL opens PostgreSQL, anything else is a SQLite file.
    // Opens (creating the schema when missing) and brings the schema up to
    // date; throws StorageError for a database that cannot be used.
    explicit Store(std::string db);
    ~Store();

    // The --db text as given (a URL never carries a password: see README.md).
    const std::string& path() const { return db_; }
    bool isPostgres() const { return isPostgresUrl(db_); }
    Engine& engine() { return *engine_; }

    // Runs f(Tx&) in a read transaction and returns its result.
    template <class F> auto read(F&& f) {
        using R = decltype(f(std::declval<Tx&>()));
        std::optional<R> result;
        engine_->read([&](Tx& tx) { result.emplace(f(tx)); });
        return std::move(*result);
    }
    // Runs f(Tx&) in a write transaction. f returns something whose truth says
    // whether to commit (bool, or an ID above 0); otherwise the transaction is
    // rolled back, so a call that answers false changes nothing. The answer is
    // given only after the commit.
    template <class F> auto write(F&& f) {
        using R = decltype(f(std::declval<Tx&>()));
        R result{};
        engine_->write([&](Tx& tx) {
            result = f(tx);
            return succeeded(result);
        });
        return result;
    }

    // True when the tables hold no record at all (the demo data fills only an empty store).
    bool isEmpty();
    void analyze() { engine_->analyze(); }

private:
    static bool succeeded(bool ok) { return ok; }
    static bool succeeded(std::int64_t id) { return id > 0; }

    std::string db_;
    std::unique_ptr<Engine> engine_;
};

} // namespace vantorly::server
