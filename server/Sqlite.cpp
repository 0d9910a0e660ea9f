#include "Sqlite.h"

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <thread>
#include <memory>

namespace vantorly::server {

namespace {
[[noreturn]] void throwDb(sqlite3* db, std::string_view what) {
    throw StorageError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}
} // namespace

struct Connection::Cache {
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements;
};

Connection::Connection(const std::string& path, bool create) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string msg =
            "cannot open database " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw StorageError(msg);
    }
    cache_ = new Cache;
    try {
        sqlite3_extended_result_codes(db_, 1);
        // Writers are serialised by the store; the timeout covers other
        // processes (a backup, the sqlite3 shell) holding the file.
        sqlite3_busy_timeout(db_, 10000);
        // Switching a new file to WAL needs it to itself, and SQLite answers
        // "locked" at once rather than through the busy timeout: a second
        // server starting at the same moment waits here instead of failing.
        for (int waited = 0;; waited += 10) {
            int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) break;
            if ((rc & 0xff) != SQLITE_BUSY || waited >= 10000) throwDb(db_, "PRAGMA journal_mode=WAL");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // In WAL mode NORMAL loses no committed transaction when the process
        // dies, only (at worst) the last ones on a power cut.
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=OFF");
        exec("PRAGMA temp_store=MEMORY");
        exec("PRAGMA cache_size=-16384");
        exec("PRAGMA mmap_size=1073741824");
        // Fewer, larger checkpoints: each one syncs the database file.
        exec("PRAGMA wal_autocheckpoint=8192");
    } catch (...) {
        delete cache_;
        sqlite3_close(db_);
        throw;
    }
}

Connection::~Connection() {
    delete cache_; // statements first, then the connection
    sqlite3_close(db_);
}

void Connection::exec(std::string_view sql) {
    std::string text(sql);
    char* err = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = std::string(text) + ": " + (err ? err : sqlite3_errmsg(db_));
        sqlite3_free(err);
        throw StorageError(msg);
    }
}

Statement& Connection::prepare(std::string_view sql) {
    auto it = cache_->statements.find(sql);
    if (it == cache_->statements.end())
        it = cache_->statements.emplace(std::string(sql), std::make_unique<Statement>(db_, sql)).first;
    it->second->reset();
    return *it->second;
}

void Connection::resetAll() {
    for (auto& [sql, st] : cache_->statements)
        st->reset();
}

std::int64_t Connection::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }

bool Connection::readBlob(const char* table, const char* column, std::int64_t rowid, std::string& out) {
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db_, "main", table, column, rowid, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        // "no such rowid" is the only failure that is an answer, not a fault.
        if (sqlite3_extended_errcode(db_) == SQLITE_ERROR) return false;
        throwDb(db_, "cannot open the blob");
    }
    std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)> guard(blob, sqlite3_blob_close);
    const int size = sqlite3_blob_bytes(blob);
    out.resize(std::size_t(size));
    if (size > 0 && sqlite3_blob_read(blob, out.data(), size, 0) != SQLITE_OK) {
        out.clear();
        throwDb(db_, "cannot read the blob");
    }
    return true;
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
        SQLITE_OK)
        throwDb(db, "cannot prepare " + std::string(sql));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::fail(const char* what) const { throwDb(db_, what); }

void Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail("bind");
}
void Statement::bind(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) fail("bind");
}
void Statement::bindText(int index, std::string_view value) {
    if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8) !=
        SQLITE_OK)
        fail("bind");
}
void Statement::bindBlob(int index, std::string_view bytes) {
    // An empty blob is stored as a zero-length blob, never as NULL.
    if (sqlite3_bind_blob64(stmt_, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_STATIC) !=
        SQLITE_OK)
        fail("bind");
}
void Statement::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail("bind");
}

void Statement::bindIds(int index, std::span<const TID> ids) {
    ids_.assign(1, '[');
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) ids_ += ',';
        ids_ += std::to_string(ids[i]);
    }
    ids_ += ']';
    bindText(index, ids_);
}

int Statement::changes() const { return sqlite3_changes(db_); }

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail("step");
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }
std::string_view Statement::text(int column) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}
std::string_view Statement::blob(int column) const {
    auto p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}
bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Transaction::Transaction(Connection& db, Kind kind) : db_(db) {
    db_.prepare(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN").run();
}

Transaction::~Transaction() {
    if (!open_) return;
    // Never throws: a failed rollback leaves SQLite to roll back on close.
    sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    db_.resetAll();
    db_.prepare("COMMIT").run();
    open_ = false;
}

} // namespace vantorly::server
